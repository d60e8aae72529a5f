#include "app/utils/single_file_zip.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include <zip.h>

namespace orv {
namespace {

std::string zip_error_text(int code) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return text;
}

struct ArchiveCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct StdioCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void SingleFileZip::create(const std::filesystem::path& zip_file, const std::string& member_name,
                           const std::filesystem::path& source_file, int level) {
    int error = 0;
    zip_t* za = zip_open(zip_file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (za == nullptr)
        throw std::runtime_error("Cannot create " + zip_file.string() + ": " +
                                 zip_error_text(error));
    std::unique_ptr<zip_t, ArchiveCloser> archive(za);
    zip_source_t* source = zip_source_file(za, source_file.c_str(), 0, -1);
    if (source == nullptr) throw std::runtime_error(zip_strerror(za));
    const zip_int64_t index = zip_file_add(za, member_name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw std::runtime_error(zip_strerror(za));
    }
    if (zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level)) !=
        0) {
        throw std::runtime_error(zip_strerror(za));
    }
    // The data is compressed and written here.
    if (zip_close(za) != 0) throw std::runtime_error(zip_strerror(za));
    archive.release();
}

SingleFileZip::Result SingleFileZip::extract(
    const std::filesystem::path& zip_file, const std::string& member_name,
    const std::filesystem::path& destination,
    const std::function<QString(std::uint64_t size)>& accept_size) {
    int error = 0;
    zip_t* za = zip_open(zip_file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (za == nullptr) {
        const bool not_zip = error == ZIP_ER_NOZIP;
        return {not_zip ? Status::NOT_A_ZIP : Status::DAMAGED,
                QString::fromStdString(zip_error_text(error))};
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(za);
    const zip_int64_t index = zip_name_locate(za, member_name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) return {Status::MISSING_MEMBER, {}};

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        return {Status::DAMAGED, QString::fromUtf8(zip_strerror(za))};
    }
    if (accept_size) {
        const QString refusal = accept_size(st.size);
        if (!refusal.isEmpty()) return {Status::REFUSED, refusal};
    }
    zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(index), 0);
    if (zf == nullptr) return {Status::DAMAGED, QString::fromUtf8(zip_strerror(za))};
    std::unique_ptr<zip_file_t, FileCloser> member(zf);

    std::unique_ptr<std::FILE, StdioCloser> out(std::fopen(destination.c_str(), "wb"));
    if (!out) throw std::runtime_error("Cannot create " + destination.string());
    std::vector<char> buf(1 << 20);
    std::uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
        if (n < 0) return {Status::DAMAGED, QString::fromUtf8(zip_file_strerror(zf))};
        if (n == 0) break;
        total += std::uint64_t(n);
        if (total > st.size)
            return {Status::DAMAGED, QStringLiteral("member is larger than declared")};
        if (std::fwrite(buf.data(), 1, size_t(n), out.get()) != size_t(n)) {
            throw std::runtime_error("Cannot write " + destination.string() +
                                     " (is the disk full?)");
        }
    }
    if (total != st.size)
        return {Status::DAMAGED, QStringLiteral("member is shorter than declared")};
    if (std::fflush(out.get()) != 0)
        throw std::runtime_error("Cannot write " + destination.string());
    return {};
}

}  // namespace orv
