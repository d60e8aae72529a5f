/*
 * Appends formatted entries to one log file and rotates it by size. Each spdlog entry is resolved
 * to a LogRecord and turned into text by the builder, which may skip it. Once the file would grow
 * past its limit, it is renamed to stem_stamp[_n]extension after its creation time, optionally
 * zipped, and a fresh file is opened. Rotated files older than the retention are deleted at
 * construction and after each rotation, recognised by name alone.
 */
#include "app/utils/rotating_file_sink.h"

#include <sys/stat.h>
#include <zip.h>

#include <fcntl.h>

#include <cctype>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <spdlog/common.h>

#include "app/utils/clock.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Digits stand for '9'; everything else must match exactly.
constexpr std::string_view STAMP_SHAPE = "9999-99-99_99-99-99_999999";
constexpr std::string_view ZIP_SUFFIX = ".zip";

// Uses the file's creation time, and the zero-padded fields make names sort by when each file was
// started.
std::string rotation_stamp(const DateTime& local) {
    using namespace std::chrono;
    const auto tp = local.time_point();
    const auto day = floor<days>(tp);
    const year_month_day ymd{day};
    const hh_mm_ss hms{tp - day};
    return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}_{:06}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       hms.hours().count(), hms.minutes().count(), hms.seconds().count(),
                       hms.subseconds().count());
}

// Each '9' slot needs a digit and every other slot the same character, with the lengths equal.
bool matches_stamp(std::string_view text) {
    if (text.size() != STAMP_SHAPE.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (STAMP_SHAPE[i] == '9' ? !digit : text[i] != STAMP_SHAPE[i]) {
            return false;
        }
    }
    return true;
}

// When the file was created: its birth time where the file system keeps one,
// else its last change.
DateTime file_creation_local(const fs::path& file) {
#ifdef STATX_BTIME
    struct statx info {};
    // Birth time is requested, and used only when the returned mask says the file system supplied
    // it.
    if (statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &info) == 0 &&
        (info.stx_mask & STATX_BTIME) != 0) {
        const auto tp = std::chrono::sys_seconds(std::chrono::seconds(info.stx_btime.tv_sec)) +
                        std::chrono::microseconds(info.stx_btime.tv_nsec / 1000);
        return DateTime(tp).to_local();
    }
#endif
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    if (ec) {
        // Without any time, the file counts as created now.
        return Clock::current()->now_local();
    }
    return DateTime(std::chrono::floor<std::chrono::microseconds>(
                        std::chrono::file_clock::to_sys(written)))
        .to_local();
}

std::FILE* open_for_append(const fs::path& file) {
#ifdef _WIN32
    return _wfopen(file.c_str(), L"ab");
#else
    return std::fopen(file.c_str(), "ab");
#endif
}

// Packs `source` as the single DEFLATE member of a new archive `archive`.
std::optional<std::string> zip_file(const fs::path& source, const fs::path& archive) {
    int error = 0;
    // ZIP_EXCL makes opening fail when the archive already exists; libzip's error code becomes the
    // returned text.
    zip_t* za = zip_open(archive.string().c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (za == nullptr) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        std::string text = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return text;
    }
    zip_source_t* src = zip_source_file(za, source.string().c_str(), 0, -1);
    const std::string member = source.filename().string();
    zip_int64_t index = -1;
    if (src != nullptr) {
        index = zip_file_add(za, member.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // Freed here only when adding failed; once added, the archive owns the source.
            zip_source_free(src);
        }
    }
    if (index < 0 ||
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
        std::string text = zip_strerror(za);
        // Discarding closes the archive without writing it.
        zip_discard(za);
        return text;
    }
    // The archive is written only at close, which is where the compression actually happens.
    if (zip_close(za) != 0) {
        std::string text = zip_strerror(za);
        zip_discard(za);
        return text;
    }
    return std::nullopt;
}

}  // namespace

RotatingFileSink::RotatingFileSink(fs::path file, Policy policy, LineBuilder build_line)
    : file_(std::move(file)), policy_(policy), build_line_(std::move(build_line)) {
    stem_ = file_.stem().string();
    extension_ = file_.extension().string();
    // Old rotated files are cleared before the first entry.
    remove_expired();
    open_current();  // a failure is retried at the first entry
}

RotatingFileSink::~RotatingFileSink() {
    close_current();
}

// Worked, for application.log: application_<stamp>.log, application_<stamp>_2.log and either with
// .zip are accepted; application.log itself and application_<stamp>_.log are not.
bool RotatingFileSink::is_rotated_name(const std::string& name) const {
    std::string_view rest = name;
    if (rest.size() > ZIP_SUFFIX.size() &&
        rest.substr(rest.size() - ZIP_SUFFIX.size()) == ZIP_SUFFIX) {
        rest.remove_suffix(ZIP_SUFFIX.size());
    }
    // The length check keeps the index and substrings below within range.
    if (rest.size() < stem_.size() + 1 + STAMP_SHAPE.size() + extension_.size() ||
        rest.substr(0, stem_.size()) != stem_ || rest[stem_.size()] != '_' ||
        rest.substr(rest.size() - extension_.size()) != extension_) {
        return false;
    }
    rest.remove_prefix(stem_.size() + 1);
    rest.remove_suffix(extension_.size());
    if (!matches_stamp(rest.substr(0, STAMP_SHAPE.size()))) {
        return false;
    }
    // An optional "_<n>" tells apart files created within the same microsecond.
    rest.remove_prefix(STAMP_SHAPE.size());
    if (rest.empty()) {
        return true;
    }
    if (rest.size() < 2 || rest[0] != '_') {
        return false;
    }
    for (char c : rest.substr(1)) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

bool RotatingFileSink::open_current() {
    if (out_ != nullptr) {
        return true;
    }
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    std::FILE* out = open_for_append(file_);
    if (out == nullptr) {
        return false;
    }
    const auto size = fs::file_size(file_, ec);
    size_ = ec ? 0 : size;
    // An empty file is being started now; an existing one keeps its creation time, so its rotated
    // name tells when it began.
    created_ = size_ == 0 ? Clock::current()->now_local() : file_creation_local(file_);
    out_ = out;
    return true;
}

void RotatingFileSink::close_current() {
    if (out_ != nullptr) {
        std::fclose(out_);
        out_ = nullptr;
    }
}

fs::path RotatingFileSink::unused_rotated_name() const {
    const std::string base = stem_ + "_" + rotation_stamp(created_);
    // Counts up until neither the plain name nor its .zip exists, so an earlier rotation from the
    // same creation time is not overwritten.
    for (int n = 0;; ++n) {
        const std::string name = (n == 0 ? base : fmt::format("{}_{}", base, n)) + extension_;
        const fs::path candidate = file_.parent_path() / name;
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !fs::exists(fs::path(candidate).concat(ZIP_SUFFIX), ec)) {
            return candidate;
        }
    }
}

std::optional<std::string> RotatingFileSink::rotate() {
    // Closed first, so the rename moves a file with no open stream.
    close_current();
    const fs::path rotated = unused_rotated_name();
    std::error_code ec;
    // If the rename fails, the same file is reopened with its size still over the limit, so the
    // next entry tries rotating again.
    fs::rename(file_, rotated, ec);
    std::optional<std::string> problem;
    if (ec) {
        // Keep appending to the current file rather than lose entries.
        problem = fmt::format("cannot rotate {}: {}", file_.string(), ec.message());
    } else if (policy_.compress) {
        const fs::path archive = fs::path(rotated).concat(ZIP_SUFFIX);
        // A failed compression removes any partial archive and keeps the uncompressed rotated
        // file.
        if (auto failed = zip_file(rotated, archive)) {
            fs::remove(archive, ec);
            problem = fmt::format("cannot compress {}: {}", rotated.string(), *failed);
        } else {
            fs::remove(rotated, ec);
        }
    }
    // After a successful rename the new file is empty, so size_ is 0 and created_ is now.
    open_current();
    remove_expired();
    return problem;
}

void RotatingFileSink::remove_expired() {
    const auto now = Clock::current()->now_utc().time_point();
    std::error_code ec;
    for (fs::directory_iterator it(file_.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || !is_rotated_name(it->path().filename().string())) {
            continue;
        }
        const auto written = it->last_write_time(entry_ec);
        if (entry_ec) {
            continue;
        }
        // Age is measured from the last write, not from the creation time.
        if (now - std::chrono::file_clock::to_sys(written) > policy_.retention) {
            fs::remove(it->path(), entry_ec);
        }
    }
}

void RotatingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    LogRecord fallback;
    // fallback lives in this frame, long enough for the builder to use whatever resolve returns.
    const std::optional<std::string> text = build_line_(LogRecord::resolve(msg, fallback));
    if (!text) {
        return;
    }
    if (!open_current()) {
        throw spdlog::spdlog_ex("cannot open log file " + file_.string());
    }
    std::optional<std::string> problem;
    // Rotation needs a non-empty file, so an entry larger than the limit still goes into an empty
    // one. Worked, with a 10 MB limit: at 9.99 MB, a 20 KB line rotates first.
    if (size_ > 0 && size_ + text->size() > policy_.max_bytes) {
        problem = rotate();
        if (!open_current()) {
            throw spdlog::spdlog_ex("cannot open log file " + file_.string());
        }
    }
    const std::size_t written = std::fwrite(text->data(), 1, text->size(), out_);
    // Counts what was actually written, even on a short write.
    size_ += written;
    // Flushed per entry so that a crash leaves the last entries on disk.
    if (written != text->size() || std::fflush(out_) != 0) {
        // Reopen at the next entry: the disk may have room again by then.
        close_current();
        throw spdlog::spdlog_ex("cannot write log file " + file_.string());
    }
    if (problem) {
        // Thrown only after the entry is written, so a rotation problem costs no entry; spdlog
        // hands it to the logger's error handler.
        throw spdlog::spdlog_ex(*problem);
    }
}

void RotatingFileSink::flush_() {
    if (out_ != nullptr) {
        // Nothing to do when the file was closed after a failed write.
        std::fflush(out_);
    }
}

}  // namespace orv
