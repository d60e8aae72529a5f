/*
 * Tests the logging setup, the console sink and the rotating file sink against real files, each
 * test in its own directory below the working directory. setup_logging routes entries into
 * application.log, error.log and audit.log. Tests call shutdown_logging before reading those
 * files, and a fixed clock installed through ClockOverride pins the timestamps. Without set-up, or
 * with an unusable directory, entries still reach standard error at INFO and above and nothing
 * throws. The RotatingFileSink tests write equal-length lines against small size limits. They
 * check rotated names, counters, zip compression and age-based retention.
 */
#include "app/utils/logger.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include "app/utils/clock.h"
#include "app/utils/console_sink.h"
#include "app/utils/rotating_file_sink.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes. A file that cannot be opened yields an empty string, which the
// find-based checks treat as containing no marker.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits on '\n' and drops the newlines. A final newline adds no empty line, so the count equals
// the number of entries.
std::vector<std::string> read_lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(file));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Sorted so that comparisons don't depend on the order of directory iteration.
std::vector<std::string> file_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// '#' stands for one digit and '*' for a run of digits; anything else matches itself.
bool matches(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) {
        return text.empty();
    }
    const bool digit = !text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) != 0;
    switch (pattern[0]) {
        case '#':
            return digit && matches(text.substr(1), pattern.substr(1));
        // '*' needs at least one digit. It then either ends its run or consumes another digit and
        // tries again: against "12:5", the pattern "*:#" first fails with '*' on "1" alone, then
        // succeeds with '*' on "12".
        case '*':
            return digit &&
                   (matches(text.substr(1), pattern.substr(1)) || matches(text.substr(1), pattern));
        default:
            return !text.empty() && text[0] == pattern[0] &&
                   matches(text.substr(1), pattern.substr(1));
    }
}

// Timestamp shape: date, then time to milliseconds.
constexpr std::string_view ANY_TIME = "####-##-## ##:##:##.###";

// Drops ANSI escape sequences from ESC '[' up to the next 'm'; the loop's ++i then steps past that
// 'm'.
std::string strip_colours(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            i = text.find('m', i);
            continue;
        }
        plain += text[i];
    }
    return plain;
}

// A fresh directory per test below the process's temporary working directory.
fs::path fresh_dir(const std::string& name) {
    // Builds the path from the suite and test names so each test writes its own tree. remove_all
    // clears what an earlier run left there.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir =
        fs::current_path() / "logs" / info->test_suite_name() / info->name() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// 2026-03-04 05:06:07.123456 UTC, shown as 10:36:07 in a +05:30 local zone.
std::shared_ptr<FixedClock> fixed_clock() {
    // The second argument is the local offset, 19800 s. The log lines show this instant to
    // milliseconds (10:36:07.123), and rotated file names show it to microseconds
    // (10-36-07_123456).
    return std::make_shared<FixedClock>(DateTime(Date(2026, 3, 4), 5, 6, 7, 123456),
                                        std::chrono::seconds(5 * 3600 + 30 * 60));
}

class LogSetupTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fresh_dir("logs"); }
    // Shutting down after every test keeps a logger left open by a failed test out of the next
    // one.
    void TearDown() override { shutdown_logging(); }

    fs::path dir_;
};

TEST_F(LogSetupTest, RoutesEntriesByLevelAndAuditMark) {
    setup_logging(dir_);
    ORV_LOG_DEBUG("debug-entry {}", 1);
    ORV_LOG_INFO("info-entry");
    ORV_LOG_WARNING("warning-entry");
    ORV_LOG_ERROR("error-entry");
    ORV_LOG_CRITICAL("critical-entry");
    log_audit_line(QStringLiteral("audit-entry"));
    shutdown_logging();

    const std::string app = read_file(dir_ / "application.log");
    const std::string err = read_file(dir_ / "error.log");
    const std::string audit = read_file(dir_ / "audit.log");
    struct Case {
        const char* marker;
        bool in_application, in_error, in_audit;
    };
    // Every level, DEBUG included, reaches application.log. Only ERROR and CRITICAL reach
    // error.log. The audit line goes to both application.log and audit.log. Set-up itself writes
    // one INFO line.
    const Case cases[] = {
        {"Logging subsystem initialized successfully.", true, false, false},
        {"debug-entry 1", true, false, false},
        {"info-entry", true, false, false},
        {"warning-entry", true, false, false},
        {"error-entry", true, true, false},
        {"critical-entry", true, true, false},
        {"audit-entry", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        EXPECT_EQ(app.find(c.marker) != std::string::npos, c.in_application);
        EXPECT_EQ(err.find(c.marker) != std::string::npos, c.in_error);
        EXPECT_EQ(audit.find(c.marker) != std::string::npos, c.in_audit);
    }
}

TEST_F(LogSetupTest, WritesLinesInTheDocumentedFormats) {
    // While this object lives, every log timestamp comes from the fixed clock.
    const ClockOverride clock(fixed_clock());
    setup_logging(dir_);
    // The warning call sits on the next line, and that number is part of its expected location
    // text.
    const int line = __LINE__ + 1;
    ORV_LOG_WARNING("Stock low for {} ({} left)", QStringLiteral("Kaju Katli ₹ 500g"), 3);
    log_audit_line(
        QStringLiteral("User='admin' | Module='Sales' | Action='Create' | Record='7' | "));
    shutdown_logging();

    const std::vector<std::string> app = read_lines(dir_ / "application.log");
    ASSERT_EQ(app.size(), 3u);
    // The set-up line's source line isn't known here, so '*' accepts any digits. The level is
    // padded to eight characters. The location is the dotted source path, the function and the
    // line.
    EXPECT_PRED2(matches, app[0],
                 "2026-03-04 10:36:07.123 | INFO     | app.utils.logger:setup_logging:* - "
                 "Logging subsystem initialized successfully.");
    EXPECT_EQ(app[1], fmt::format("2026-03-04 10:36:07.123 | WARNING  | "
                                  "tests.utils.logger_test:TestBody:{} - "
                                  "Stock low for Kaju Katli ₹ 500g (3 left)",
                                  line));
    // The audit text is also written to application.log at INFO with its caller's location. Its
    // call starts one line below the warning, hence line + 1.
    EXPECT_EQ(app[2], fmt::format("2026-03-04 10:36:07.123 | INFO     | "
                                  "tests.utils.logger_test:TestBody:{} - User='admin' | "
                                  "Module='Sales' | Action='Create' | Record='7' | ",
                                  line + 1));

    // audit.log lines carry only the timestamp, AUDIT and the text, with no padding or location.
    EXPECT_EQ(read_file(dir_ / "audit.log"),
              "2026-03-04 10:36:07.123 | AUDIT | User='admin' | Module='Sales' | Action='Create' | "
              "Record='7' | \n");
}

TEST_F(LogSetupTest, ExceptionReportGoesToErrorLogOnly) {
    setup_logging(dir_);
    // The report holds a type name, a message and a stack text that contains its own newlines.
    const ExceptionReport report{"orv::ValidationError", "Insufficient stock",
                                 "  at SalesService::create_sales_invoice\n  at main\n"};
    ORV_LOG_EXCEPTION(LogLevel::CRITICAL, report, "Uncaught Application Exception:\n{}", "boom");
    ORV_LOG_ERROR("plain error");
    shutdown_logging();

    const std::vector<std::string> err = read_lines(dir_ / "error.log");
    // Six lines in all: the header and "boom" from the formatted message, the type-and-message
    // line, two stack lines, and the plain error.
    ASSERT_EQ(err.size(), 6u);
    EXPECT_PRED2(matches, err[0],
                 std::string(ANY_TIME) +
                     " | CRITICAL | tests.utils.logger_test:TestBody:* - "
                     "Uncaught Application Exception:");
    EXPECT_EQ(err[1], "boom");
    EXPECT_EQ(err[2], "orv::ValidationError: Insufficient stock");
    EXPECT_EQ(err[3], "  at SalesService::create_sales_invoice");
    EXPECT_EQ(err[4], "  at main");
    EXPECT_TRUE(err[5].ends_with(" - plain error"));

    // application.log receives the formatted message but none of the report.
    const std::string app = read_file(dir_ / "application.log");
    EXPECT_NE(app.find("Uncaught Application Exception:\nboom\n"), std::string::npos);
    EXPECT_EQ(app.find("Insufficient stock"), std::string::npos);
}

TEST_F(LogSetupTest, ReportOfACaughtExceptionNamesItsType) {
    ExceptionReport report;
    try {
        throw std::invalid_argument("bad quantity");
    } catch (...) {
        // from_exception takes the type name from the caught exception, here
        // std::invalid_argument.
        report = ExceptionReport::from_exception(std::current_exception());
    }
    EXPECT_EQ(report.to_text(), "std::invalid_argument: bad quantity");
}

TEST_F(LogSetupTest, SetupAgainMovesEntriesToTheNewDirectory) {
    const fs::path second = fresh_dir("second");
    setup_logging(dir_);
    ORV_LOG_ERROR("first-dir");
    setup_logging(second);
    ORV_LOG_ERROR("second-dir");
    shutdown_logging();

    // After the second set-up, entries go only to the new directory, and earlier entries are not
    // copied over.
    EXPECT_EQ(read_file(dir_ / "error.log").find("second-dir"), std::string::npos);
    EXPECT_NE(read_file(second / "error.log").find("second-dir"), std::string::npos);
    EXPECT_EQ(read_file(second / "application.log").find("first-dir"), std::string::npos);
}

TEST_F(LogSetupTest, EntriesWithoutFilesGoToStandardErrorAtInfoAndAbove) {
    // Makes sure no file logging is active, so entries can only reach standard error.
    shutdown_logging();
    ::testing::internal::CaptureStderr();
    ORV_LOG_DEBUG("quiet-before-setup");
    ORV_LOG_INFO("loud-before-setup {}", QStringLiteral("ü"));
    const std::string captured = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(captured.find("quiet-before-setup"), std::string::npos);
    // Before set-up, DEBUG entries are dropped and INFO entries are written in the same line
    // format as the files.
    EXPECT_NE(captured.find("| INFO     | tests.utils.logger_test:TestBody:"), std::string::npos);
    // The QString argument must come out as the same UTF-8 text.
    EXPECT_NE(captured.find(" - loud-before-setup ü\n"), std::string::npos);
}

TEST_F(LogSetupTest, UnusableLogDirectoryNeverReachesTheCaller) {
    // A regular file where the directory should be: nothing can be created below it.
    const fs::path blocker = dir_ / "blocker";
    std::ofstream(blocker) << "x";
    ::testing::internal::CaptureStderr();
    // Set-up, an error entry, an audit line and an exception report all have to absorb the
    // failure. The error entry still reaches standard error.
    EXPECT_NO_THROW({
        setup_logging(blocker / "logs");
        ORV_LOG_ERROR("lost but harmless");
        log_audit_line(QStringLiteral("also lost"));
        ORV_LOG_EXCEPTION(LogLevel::ERROR, ExceptionReport{}, "with report");
    });
    const std::string captured = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(captured.find("lost but harmless"), std::string::npos);
    // No directory appears below the blocking file.
    EXPECT_FALSE(fs::exists(blocker / "logs"));
}

TEST_F(LogSetupTest, ConcurrentEntriesAreWrittenWhole) {
    setup_logging(dir_);
    constexpr int THREADS = 4;
    constexpr int ENTRIES = 250;
    // A 300-byte payload makes each entry long, so text from another thread landing inside a line
    // would break its shape.
    const std::string payload(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &payload] {
            for (int i = 0; i < ENTRIES; ++i) {
                ORV_LOG_DEBUG("thread {} entry {} {}", t, i, payload);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    shutdown_logging();

    // Entries logged from a lambda report their function as operator().
    const std::string shape =
        std::string(ANY_TIME) +
        " | DEBUG    | tests.utils.logger_test:operator():* - thread # entry * " + payload;
    std::vector<std::string> lines = read_lines(dir_ / "application.log");
    // 4 × 250 = 1000 entries, plus the set-up line.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(THREADS * ENTRIES) + 1);
    lines.erase(lines.begin());  // the set-up entry
    for (const std::string& line : lines) {
        ASSERT_PRED2(matches, line, shape);
    }
}

TEST(LogComponentTest, NamesTheComponentFromTheSourcePath) {
    // The component is the path after the last "src" directory, with either kind of separator
    // turned into dots and the extension removed. With no such directory, only the file stem
    // remains.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/dev/orvessa/src/app/database/engine.cpp", "app.database.engine"},
        {"src/app/services/sales_service.cpp", "app.services.sales_service"},
        {"C:\\build\\orvessa\\src\\app\\ui\\pages\\sales_page.cpp", "app.ui.pages.sales_page"},
        {"/opt/elsewhere/widget.h", "widget"},
        {"main.cpp", "main"},
    };
    for (const auto& [path, component] : cases) {
        EXPECT_EQ(log_component(path), component) << path;
    }
}

TEST(LogConsoleSinkTest, ColoursOnlyDecorateTheApplicationLine) {
    // Index 0 holds the plain output and index 1 the coloured output.
    std::string outputs[2];
    for (const bool colour : {false, true}) {
        // The sink writes into a temporary file, which is rewound and read back afterwards.
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        spdlog::logger logger("test", std::make_shared<ConsoleSink>(stream, colour));
        // One instant for both, so that only the colouring can differ.
        logger.log(std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)),
                   spdlog::source_loc{"/x/src/app/services/vault.cpp", 12, "unlock"},
                   spdlog::level::warn, "vault locked");
        std::rewind(stream);
        char buffer[512] = {};
        // At most 512 bytes are read; one line fits well within that.
        outputs[colour ? 1 : 0] = std::string(buffer, std::fread(buffer, 1, sizeof buffer, stream));
        std::fclose(stream);
    }
    EXPECT_PRED2(
        matches, outputs[0],
        std::string(ANY_TIME) + " | WARNING  | app.services.vault:unlock:12 - vault locked\n");
    // Colour has to change the bytes, yet removing the escape sequences must give back exactly the
    // plain line, so colour never alters the text.
    EXPECT_NE(outputs[1], outputs[0]);
    EXPECT_EQ(strip_colours(outputs[1]), outputs[0]);
}

// Rotation, compression and retention, with small limits.
class LogRotationTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fresh_dir("logs"); }

    static std::optional<std::string> message_line(const LogRecord& record) {
        // Writing just the message and a newline makes each record's size exactly known.
        return std::string(record.message) + '\n';
    }

    std::shared_ptr<RotatingFileSink> make_sink(
        const std::string& name, std::uintmax_t max_bytes, bool compress,
        std::chrono::hours retention = std::chrono::days(30)) {
        // The policy holds the size limit, the retention age and whether rotated files are zipped;
        // retention defaults to 30 days.
        return std::make_shared<RotatingFileSink>(
            dir_ / name, RotatingFileSink::Policy{max_bytes, retention, compress}, message_line);
    }

    // Writes numbered 99-byte lines; returns them in order.
    static std::vector<std::string> write_lines(const std::shared_ptr<RotatingFileSink>& sink,
                                                int count, int first = 0) {
        spdlog::logger logger("test", sink);
        std::vector<std::string> lines;
        for (int i = first; i < first + count; ++i) {
            // A five-digit index and 87 copies of a letter that cycles through the alphabet make
            // every line distinct and the same length.
            lines.push_back(fmt::format("line {:05} {}", i, std::string(87, 'a' + i % 26)));
            logger.info(lines.back());
        }
        return lines;
    }

    void set_age(const fs::path& file, const DateTime& now, std::chrono::hours age) {
        // Sets the file's modification time to the fixed clock's now minus age, converted to the
        // filesystem clock.
        fs::last_write_time(file, std::chrono::file_clock::from_sys(now.time_point() - age));
    }

    fs::path dir_;
};

TEST_F(LogRotationTest, MovesTheFileAsideUnderItsCreationTimeAndStartsAFreshOne) {
    const auto clock = fixed_clock();
    const ClockOverride use_clock(clock);
    auto sink = make_sink("error.log", 1000, false);
    const std::vector<std::string> first = write_lines(sink, 10);  // exactly 1000 bytes
    clock->advance(std::chrono::minutes(5));
    // The first of these lines would take the file past 1000 bytes, so the rotation happens before
    // it is written.
    const std::vector<std::string> second = write_lines(sink, 3, 10);
    // Dropping the last reference closes the sink before its files are read.
    sink.reset();

    // Created at the clock's local time; the file was started before the clock moved.
    EXPECT_EQ(file_names(dir_),
              (std::vector<std::string>{"error.log", "error_2026-03-04_10-36-07_123456.log"}));
    EXPECT_EQ(read_lines(dir_ / "error_2026-03-04_10-36-07_123456.log"), first);
    EXPECT_EQ(read_lines(dir_ / "error.log"), second);
}

TEST_F(LogRotationTest, RotationsAtTheSameInstantKeepEveryFile) {
    const ClockOverride use_clock(fixed_clock());
    auto sink = make_sink("audit.log", 500, false);
    const std::vector<std::string> lines = write_lines(sink, 23);  // 4 full files and 3 lines
    sink.reset();

    std::vector<std::string> names = file_names(dir_);
    // All four rotations happen at one instant, so their names differ only by the counter; an
    // overwritten file would leave fewer than five.
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names.front(), "audit.log");
    std::vector<std::string> all;
    // The first rotated name is the plain stamp; later ones carry a counter.
    const std::vector<std::string> rotated = {
        "audit_2026-03-04_10-36-07_123456.log", "audit_2026-03-04_10-36-07_123456_1.log",
        "audit_2026-03-04_10-36-07_123456_2.log", "audit_2026-03-04_10-36-07_123456_3.log"};
    for (const std::string& name : rotated) {
        ASSERT_TRUE(fs::exists(dir_ / name)) << name;
        EXPECT_LE(fs::file_size(dir_ / name), 500u);
        for (std::string& line : read_lines(dir_ / name)) {
            all.push_back(line);
        }
    }
    for (std::string& line : read_lines(dir_ / "audit.log")) {
        all.push_back(line);
    }
    // The rotated files in counter order, followed by the live file, must give back every line
    // exactly once and in order.
    EXPECT_EQ(all, lines);
}

TEST_F(LogRotationTest, CompressedRotationLeavesOnlyAZipOfTheRotatedText) {
    const ClockOverride use_clock(fixed_clock());
    auto sink = make_sink("application.log", 4096, true);
    const std::vector<std::string> lines = write_lines(sink, 45);  // 41 lines per file
    sink.reset();

    const std::string member = "application_2026-03-04_10-36-07_123456.log";
    // 41 lines take 4059 bytes and a 42nd would reach 4158, past 4096. That makes one rotation,
    // and only the zip of the rotated file remains.
    ASSERT_EQ(file_names(dir_), (std::vector<std::string>{"application.log", member + ".zip"}));
    EXPECT_EQ(read_lines(dir_ / "application.log"),
              std::vector<std::string>(lines.begin() + 41, lines.end()));

    int error = 0;
    zip_t* archive = zip_open((dir_ / (member + ".zip")).c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr) << error;
    // The archive holds one entry, named like the rotated log and stored with deflate.
    ASSERT_EQ(zip_get_num_entries(archive, 0), 1);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(archive, 0, 0, &stat), 0);
    EXPECT_EQ(std::string(stat.name), member);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    // stat.size is the uncompressed size, so the buffer holds the whole text.
    std::string text(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, 0, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(zip_fread(file, text.data(), text.size()), static_cast<zip_int64_t>(text.size()));
    zip_fclose(file);
    zip_close(archive);

    std::string expected;
    for (int i = 0; i < 41; ++i) {
        expected += lines[i] + '\n';
    }
    EXPECT_EQ(text, expected);
}

TEST_F(LogRotationTest, RetentionDeletesOnlyExpiredRotatedFiles) {
    const auto clock = fixed_clock();
    const ClockOverride use_clock(clock);
    const DateTime now = clock->now_utc();
    struct Case {
        const char* name;
        std::chrono::hours age;
        bool kept_at_start;
        bool kept_after_rotation_two_days_later;
    };
    // Only names built from the sink's stem, a stamp, an optional counter and .log or .log.zip
    // count as rotated files. At 31 days they are past the 30-day retention and are deleted once
    // the sink is made. A 29-day file survives that, but it is 31 days old after the clock moves
    // two days, so the next rotation deletes it. A 10-day file stays.
    const Case cases[] = {
        {"application_2026-01-01_08-00-00_000001.log.zip", std::chrono::days(31), false, false},
        {"application_2026-01-01_08-00-00_000002_1.log.zip", std::chrono::days(31), false, false},
        {"application_2026-01-01_08-00-00_000003.log", std::chrono::days(31), false, false},
        {"application_2026-02-03_08-00-00_000000.log.zip", std::chrono::days(29), true, false},
        {"application_2026-02-20_08-00-00_000000.log.zip", std::chrono::days(10), true, true},
        // Not rotated files of this sink: never touched.
        {"application.log", std::chrono::days(400), true, true},
        {"application_notes.log", std::chrono::days(400), true, true},
        {"error_2026-01-01_08-00-00_000000.log", std::chrono::days(400), true, true},
    };
    for (const Case& c : cases) {
        std::ofstream(dir_ / c.name) << "old\n";
        set_age(dir_ / c.name, now, c.age);
    }

    // Making the sink applies retention at once, as the kept_at_start column expects.
    auto sink = make_sink("application.log", 200, true, std::chrono::days(30));
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(dir_ / c.name), c.kept_at_start) << c.name;
    }

    // The clock moves forward; the file times do not change, so every file ages by two days.
    clock->advance(std::chrono::days(2));
    write_lines(sink, 3);  // the second line passes the limit and rotates
    sink.reset();
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(dir_ / c.name), c.kept_after_rotation_two_days_later) << c.name;
    }
}

}  // namespace
}  // namespace orv
