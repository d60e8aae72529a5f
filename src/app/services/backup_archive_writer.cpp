#include "app/services/backup_archive_writer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include <unistd.h>

#include "app/utils/fernet.h"
#include "app/utils/sha256.h"

namespace orv {
namespace {

struct StdioCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, StdioCloser>;

const QString PLACEHOLDER(64, QLatin1Char('0'));

// Where the value of a checksum member starts in the serialised metadata.
qsizetype value_offset(const QByteArray& json, const char* key) {
    const QByteArray marker = QByteArray("\"") + key + "\": \"";
    const qsizetype at = json.indexOf(marker);
    if (at < 0) throw std::logic_error("metadata member missing");
    return at + marker.size();
}

void write_all(std::FILE* f, const char* data, std::int64_t n, const std::filesystem::path& path) {
    if (n > 0 && std::fwrite(data, 1, size_t(n), f) != size_t(n)) {
        throw std::runtime_error("Cannot write " + path.string() + " (is the disk full?)");
    }
}

// Moves bytes [from, from + size) of the file to `to` (ranges may overlap).
void move_range(int fd, std::int64_t from, std::int64_t to, std::int64_t size,
                const std::filesystem::path& path) {
    std::vector<char> buf(1 << 20);
    const bool backwards = to > from;
    for (std::int64_t done = 0; done < size;) {
        const std::int64_t n = std::min<std::int64_t>(std::int64_t(buf.size()), size - done);
        const std::int64_t at = backwards ? size - done - n : done;
        if (::pread(fd, buf.data(), size_t(n), from + at) != n ||
            ::pwrite(fd, buf.data(), size_t(n), to + at) != n) {
            throw std::runtime_error("Cannot write " + path.string() + " (is the disk full?)");
        }
        done += n;
    }
}

void write_at(int fd, std::int64_t at, const char* data, std::int64_t n,
              const std::filesystem::path& path) {
    if (::pwrite(fd, data, size_t(n), at) != n) {
        throw std::runtime_error("Cannot write " + path.string() + " (is the disk full?)");
    }
}

QByteArray length_field(qsizetype size) {
    const auto length = std::uint32_t(size);
    const char bytes[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    return QByteArray(bytes, 4);
}

}  // namespace

BackupMetadata BackupArchiveWriter::write_stream(
    const std::filesystem::path& archive,
    const std::function<std::int64_t(char*, std::int64_t)>& zip, std::int64_t estimated_zip_size,
    const Fernet& fernet, BackupMetadata metadata) {
    metadata.compressed_size = estimated_zip_size;
    metadata.encrypted_size = Fernet::token_length(estimated_zip_size);
    metadata.compressed_sha256 = PLACEHOLDER;
    metadata.encrypted_sha256 = PLACEHOLDER;
    const QByteArray guess = metadata.to_json();

    std::vector<char> out_buffer(1 << 20);         // outlives the stream that uses it
    File out(std::fopen(archive.c_str(), "w+b"));  // read too: the token may move
    if (!out) throw std::runtime_error("Cannot create " + archive.string());
    std::setvbuf(out.get(), out_buffer.data(), _IOFBF, out_buffer.size());
    write_all(out.get(), BackupMetadata::MAGIC_HEADER.data(), 11, archive);
    write_all(out.get(), length_field(guess.size()).constData(), 4, archive);
    write_all(out.get(), guess.constData(), guess.size(), archive);

    Sha256 zip_hash, token_hash;
    std::int64_t zip_size = 0;
    const std::int64_t token_size = fernet.encrypt_stream(
        [&](char* buf, std::int64_t max) -> std::int64_t {
            const std::int64_t n = zip(buf, max);
            zip_hash.update(buf, n);
            zip_size += n;
            return n;
        },
        [&](const char* data, std::int64_t n) {
            token_hash.update(data, n);
            write_all(out.get(), data, n, archive);
        });
    if (std::fflush(out.get()) != 0)
        throw std::runtime_error("Cannot write " + archive.string() + " (is the disk full?)");
    metadata.compressed_size = zip_size;
    metadata.encrypted_size = token_size;
    metadata.compressed_sha256 = zip_hash.hex_digest();
    metadata.encrypted_sha256 = token_hash.hex_digest();
    const QByteArray json = metadata.to_json();

    const int fd = fileno(out.get());
    if (json.size() != guess.size()) {
        // The sizes have another number of digits than the guess: rare, and a
        // copy of the token within the file.
        move_range(fd, 15 + guess.size(), 15 + json.size(), token_size, archive);
        if (json.size() < guess.size() && ::ftruncate(fd, 15 + json.size() + token_size) != 0) {
            throw std::runtime_error("Cannot write " + archive.string());
        }
    }
    write_at(fd, 11, length_field(json.size()).constData(), 4, archive);
    write_at(fd, 15, json.constData(), json.size(), archive);
    if (::fsync(fd) != 0) {
        throw std::runtime_error("Cannot write " + archive.string() + " (is the disk full?)");
    }
    if (std::fclose(out.release()) != 0)
        throw std::runtime_error("Cannot write " + archive.string());
    return metadata;
}

BackupMetadata BackupArchiveWriter::write(const std::filesystem::path& archive,
                                          const std::filesystem::path& zip_file,
                                          const Fernet& fernet, BackupMetadata metadata) {
    metadata.compressed_size = std::int64_t(std::filesystem::file_size(zip_file));
    metadata.encrypted_size = Fernet::token_length(metadata.compressed_size);
    metadata.compressed_sha256 = PLACEHOLDER;
    metadata.encrypted_sha256 = PLACEHOLDER;
    const QByteArray json = metadata.to_json();

    File in(std::fopen(zip_file.c_str(), "rb"));
    if (!in) throw std::runtime_error("Cannot read " + zip_file.string());
    File out(std::fopen(archive.c_str(), "wb"));
    if (!out) throw std::runtime_error("Cannot create " + archive.string());

    const auto length = std::uint32_t(json.size());
    const char length_bytes[4] = {char(length >> 24), char(length >> 16), char(length >> 8),
                                  char(length)};
    write_all(out.get(), BackupMetadata::MAGIC_HEADER.data(), 11, archive);
    write_all(out.get(), length_bytes, 4, archive);
    write_all(out.get(), json.constData(), json.size(), archive);

    Sha256 zip_hash, token_hash;
    const std::int64_t token_size = fernet.encrypt_stream(
        [&](char* buf, std::int64_t max) -> std::int64_t {
            const size_t n = std::fread(buf, 1, size_t(max), in.get());
            if (n == 0 && std::ferror(in.get()))
                throw std::runtime_error("Cannot read " + zip_file.string());
            zip_hash.update(buf, std::int64_t(n));
            return std::int64_t(n);
        },
        [&](const char* data, std::int64_t n) {
            token_hash.update(data, n);
            write_all(out.get(), data, n, archive);
        });
    if (token_size != metadata.encrypted_size)
        throw std::runtime_error("The ZIP file changed while it was encrypted");
    metadata.compressed_sha256 = zip_hash.hex_digest();
    metadata.encrypted_sha256 = token_hash.hex_digest();

    const long json_start = 15;
    for (const auto& [key, value] : {std::pair{"compressed_sha256", &metadata.compressed_sha256},
                                     std::pair{"encrypted_sha256", &metadata.encrypted_sha256}}) {
        const QByteArray digits = value->toLatin1();
        if (std::fseek(out.get(), json_start + long(value_offset(json, key)), SEEK_SET) != 0) {
            throw std::runtime_error("Cannot write " + archive.string());
        }
        write_all(out.get(), digits.constData(), digits.size(), archive);
    }
    if (std::fflush(out.get()) != 0 || ::fsync(fileno(out.get())) != 0) {
        throw std::runtime_error("Cannot write " + archive.string() + " (is the disk full?)");
    }
    if (std::fclose(out.release()) != 0)
        throw std::runtime_error("Cannot write " + archive.string());
    return metadata;
}

}  // namespace orv
