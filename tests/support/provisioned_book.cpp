#include "support/provisioned_book.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "app/config/settings.h"
#include "app/database/database_engine.h"
#include "app/database/database_setup.h"
#include "app/database/repositories/user_repository.h"
#include "app/database/scoped_session.h"
#include "app/services/auth_service.h"
#include "app/utils/logger.h"
#include "support/database_test.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// The main file and its write-ahead log; the shared-memory index is rebuilt on open.
constexpr const char* COPIED_SUFFIXES[] = {"", "-wal"};
constexpr const char* BOOK_FILE = "books.db";
constexpr const char* IDS_FILE = "ids.txt";

// Closes every connection on the process's file, so that SQLite folds the log
// back into it and nothing writes while it is copied or replaced.
void close_database() {
    ScopedSession::remove();
    DatabaseEngine::instance().dispose();
}

void copy_book(const fs::path& from, const fs::path& to) {
    for (const char* suffix : COPIED_SUFFIXES) {
        const fs::path source = from.string() + suffix;
        if (fs::exists(source)) {
            fs::copy_file(source, to.string() + suffix, fs::copy_options::overwrite_existing);
        }
    }
}

// The ids, in the order of the struct, one a line.
std::int64_t ProvisionedCompany::*const ID_FIELDS[] = {
    &ProvisionedCompany::company_id,     &ProvisionedCompany::financial_year_id,
    &ProvisionedCompany::admin_user_id,  &ProvisionedCompany::gst18_rate_id,
    &ProvisionedCompany::gst12_rate_id,  &ProvisionedCompany::gst5_rate_id,
    &ProvisionedCompany::warehouse_id,   &ProvisionedCompany::pieces_unit_id,
    &ProvisionedCompany::box_unit_id,    &ProvisionedCompany::kilograms_unit_id,
    &ProvisionedCompany::bank_account_id};

void write_ids(const fs::path& path, const ProvisionedCompany& made) {
    std::ofstream out(path);
    for (auto field : ID_FIELDS) out << made.*field << '\n';
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::optional<ProvisionedCompany> read_ids(const fs::path& path) {
    std::ifstream in(path);
    ProvisionedCompany made;
    for (auto field : ID_FIELDS) {
        if (!(in >> made.*field)) return std::nullopt;
    }
    return made;
}

// One template per build of the test program: a rebuild (new schema, new
// set-up) gets a new one, and never reads a template an older build left.
fs::path template_dir() {
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const auto stamp =
        static_cast<std::uint64_t>(fs::last_write_time(exe).time_since_epoch().count());
    return exe.parent_path() / "provisioned-books" /
           (exe.filename().string() + "-" + std::to_string(stamp) + "-" +
            std::to_string(fs::file_size(exe)));
}

// Provisions the books in the process's database and publishes them as the
// template: written to a directory of its own, then renamed into place, so a
// test running alongside sees either no template or a whole one.
ProvisionedCompany make_template(const fs::path& dir) {
    reset_database();
    const auto made = CompanyProvisioning(ScopedSession::current()).provision(standard_answers());
    close_database();

    fs::create_directories(dir.parent_path());
    const fs::path staging = dir.string() + ".tmp-" + std::to_string(::getpid());
    fs::remove_all(staging);
    fs::create_directory(staging);
    copy_book(get_settings().DB_PATH(), staging / BOOK_FILE);
    write_ids(staging / IDS_FILE, made);
    std::error_code ec;
    fs::rename(staging, dir, ec);
    if (ec) {
        fs::remove_all(staging, ec);  // another test published it first: same content
        return made;
    }
    // Templates of earlier builds of this program are of no further use.
    const std::string program = fs::read_symlink("/proc/self/exe").filename().string() + "-";
    for (const auto& entry : fs::directory_iterator(dir.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.path() != dir && name.rfind(program, 0) == 0 &&
            name.find(".tmp-") == std::string::npos) {
            fs::remove_all(entry.path(), ec);
        }
    }
    return made;
}

std::optional<ProvisionedCompany> current;
int chart_only = 0;

}  // namespace

void start_test_logging() {
    static bool logging = false;
    if (!logging) {
        setup_logging(get_settings().LOG_DIR());
        logging = true;
    }
}

ProvisioningAnswers standard_answers() {
    ProvisioningAnswers a;
    a.company = {
        .name = "Acme Traders", .tax_identifier = "27AAACA1234A1ZK", .state = "Maharashtra"};
    a.financial_year = {
        .name = "2026-27", .start_date = Date(2026, 4, 1), .end_date = Date(2027, 3, 31)};
    a.administrator = {.username = "admin",
                       .email = "admin@example.in",
                       .password = "secret1",
                       .full_name = "Administrator"};
    a.warehouse_name = "Main";
    a.bank = {.account_name = "Primary Operating Bank",
              .bank_name = "HDFC Bank",
              .account_number = "100012345678"};
    return a;
}

ProvisionedCompany use_provisioned_book() {
    static std::optional<ProvisionedCompany> made;
    static const fs::path dir = template_dir();
    if (!made) made = read_ids(dir / IDS_FILE);
    if (!made) made = make_template(dir);

    close_database();
    const fs::path db = get_settings().DB_PATH();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(db.string() + suffix);
    copy_book(dir / BOOK_FILE, db);
    init_db();
    current = made;
    return *made;
}

const std::optional<ProvisionedCompany>& provisioned_book() {
    return current;
}

CompanyYearChartOnly::CompanyYearChartOnly() {
    ++chart_only;
    current.reset();
}

CompanyYearChartOnly::~CompanyYearChartOnly() {
    --chart_only;
}

bool CompanyYearChartOnly::in_force() {
    return chart_only > 0;
}

User admin_user(Session& session, const QString& full_name) {
    UserRepository users(session);
    if (auto admin = users.get_by_username("admin")) {
        // The provisioned administrator, under the name the test shows.
        admin->full_name = full_name;
        users.update(*admin);
        session.commit();
        return *admin;
    }
    return AuthService(session).create_super_admin("admin", "admin@example.in", "secret1",
                                                   full_name);
}

}  // namespace orv::test
