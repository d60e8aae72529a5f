// orvessa-cli end to end: the built program runs as its own process on small
// generated books in this test's BASE_DIR, and its output is compared with
// what the services give on the same file.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "app/config/settings.h"
#include "app/database/database_engine.h"
#include "app/database/database_file_lock.h"
#include "app/database/scoped_session.h"
#include "app/database/sqlite_connection.h"
#include "app/services/auth_service.h"
#include "app/services/backup_service.h"
#include "app/services/company_service.h"
#include "app/services/identifier_checks.h"
#include "app/services/inventory_service.h"
#include "app/services/report_service.h"
#include "app/utils/clock.h"
#include "app/utils/fernet.h"
#include "app/utils/formatters.h"
#include "support/database_test.h"
#include "support/fake_google_drive.h"
#include "support/qt_printers.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

QString amount(const Decimal& d) {
    return d.quantize(4).to_qstring();
}

// RFC 4180 fields: quoted fields may hold commas and doubled quotes.
std::vector<QStringList> parse_csv(const QString& text) {
    std::vector<QStringList> rows;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList fields;
        QString field;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (quoted && c == QLatin1Char('"') && i + 1 < line.size() &&
                line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = !quoted;
            } else if (c == QLatin1Char(',') && !quoted) {
                fields << field;
                field.clear();
            } else {
                field += c;
            }
        }
        fields << field;
        rows.push_back(fields);
    }
    return rows;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = get_settings().BASE_DIR;
        key_file_ = base_ / "backup.key";
        std::ofstream(key_file_) << Fernet::generate_key().toStdString() << "\n";
        make_private(key_file_);
    }
    void TearDown() override { release(); }

    // Runs the program with BASE_DIR set to this test's folder. The system
    // credential store is out of reach, so no test touches a real keyring.
    Outcome cli(const QStringList& args, const QByteArray& input = {},
                const std::map<QString, QString>& extra_env = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BASE_DIR"), path(base_));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + path(base_ / "no-bus"));
        env.remove(QStringLiteral("VAULT_GDRIVE_BACKUP_ENCRYPTION_KEY"));
        env.remove(QStringLiteral("gdrive_backup_encryption_key"));
        // A null value takes the variable out of the environment.
        for (const auto& [k, v] : extra_env) {
            if (v.isNull()) {
                env.remove(k);
            } else {
                env.insert(k, v);
            }
        }
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(path(base_));
        p.start(QStringLiteral(ORV_CLI_PATH), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        if (!input.isEmpty()) p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // A failure is the exit code and exactly one line on standard error.
    static void expect_failure(const Outcome& r, int code, const QString& message) {
        EXPECT_EQ(r.code, code) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("orvessa-cli: ") + message))
            << "stderr: " << r.err.toStdString() << "\nexpected: " << message.toStdString();
    }

    static QString path(const fs::path& p) { return QString::fromStdString(p.string()); }

    // Key files as a user keeps them: readable by the owner alone.
    static void make_private(const fs::path& p) {
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    }
    static bool private_to_owner(const fs::path& p) {
        return (fs::status(p).permissions() & (fs::perms::group_all | fs::perms::others_all)) ==
               fs::perms::none;
    }

    // Small books through the demo generator: 100 invoices, 25 bills, 50 payments.
    void generate_books() {
        const Outcome r = cli({"demo", "generate", "--base-dir", path(base_), "--scale", "0.0005",
                               "--admin-password", "demo-pass"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }

    // Lets go of the file so that the program (a restore) may have it alone.
    void release() {
        ScopedSession::remove();
        DatabaseEngine::instance().dispose();
    }

    Session& session() { return ScopedSession::current(); }

    std::int64_t count(const std::string& sql, const DbParams& params = {}) {
        const auto n = value_as_int(session().scalar(sql, params)).value_or(-1);
        session().close();
        return n;
    }

    QJsonObject json_of(const QStringList& args) {
        const Outcome r = cli(args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        QJsonParseError error{};
        const auto doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
        return doc.object();
    }

    QString make_backup() {
        const Outcome r = cli({"backup", "create", "--key-file", path(key_file_)});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        const auto m = QRegularExpression(QStringLiteral("Saved at: (.*)\n")).match(r.out);
        EXPECT_TRUE(m.hasMatch()) << r.out.toStdString();
        return m.captured(1);
    }

    QStringList company_names() {
        QStringList names;
        for (const auto& row : session().query("SELECT name FROM companies ORDER BY id")) {
            names << row.text_at(0);
        }
        session().close();
        return names;
    }

    void add_company(const QString& name) {
        WriteUnit unit(session());
        CompanyService(session()).create_company({.name = name, .state = "Maharashtra"});
        unit.commit();
        session().close();
    }

    fs::path base_;
    fs::path key_file_;
};

TEST_F(Cli, EveryCommandHasHelp) {
    const std::vector<QStringList> cases = {
        {"--help"},
        {"backup", "--help"},
        {"books", "--help"},
        {"report", "--help"},
        {"demo", "--help"},
        {"backup", "create", "--help"},
        {"backup", "verify", "--help"},
        {"backup", "list", "--help"},
        {"backup", "restore", "--help"},
        {"books", "verify", "--help"},
        {"report", "trial-balance", "--help"},
        {"report", "profit-and-loss", "--help"},
        {"report", "balance-sheet", "--help"},
        {"report", "stock-valuation", "--help"},
        {"report", "dashboard", "-h"},
        {"demo", "generate", "--help"},
        {"companies", "--help"},
        {"companies", "list", "--help"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = cli(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        QStringList named = args;
        named.removeLast();
        EXPECT_TRUE(r.out.startsWith((QStringList{"Usage: orvessa-cli"} + named).join(' ')))
            << r.out.toStdString();
    }
    // Help needs no books and leaves none behind.
    EXPECT_FALSE(fs::exists(get_settings().DB_PATH()));
}

TEST_F(Cli, CommandLineMistakesAreUsageErrors) {
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{"nonsense"}, "unknown command 'nonsense'"},
        {{"backup"}, "'backup' needs an action: create, verify, list, restore"},
        {{"backup", "explode"}, "unknown action 'backup explode'"},
        {{"backup", "verify"}, "FILE is missing"},
        {{"backup", "verify", "a.orvbackup", "b.orvbackup"}, "unexpected argument 'b.orvbackup'"},
        {{"report", "trial-balance", "--bogus"}, "Unknown option 'bogus'."},
        {{"report", "trial-balance", "--format", "xml"},
         "--format is table, csv or json, not 'xml'"},
        {{"report", "trial-balance", "--from", "2026-04-01"}, "trial-balance takes no --from"},
        {{"report", "trial-balance", "--as-of", "2026-04-01", "--to", "2026-04-02"},
         "give either --as-of or --to, not both"},
        {{"report", "balance-sheet", "--as-of", "31-03-2026"},
         "--as-of takes a date as YYYY-MM-DD, not '31-03-2026'"},
        {{"report", "profit-and-loss", "--as-of", "2026-04-01"},
         "profit-and-loss takes no --as-of"},
        {{"report", "profit-and-loss", "--from", "2026-02-30"},
         "--from takes a date as YYYY-MM-DD"},
        {{"report", "profit-and-loss", "--from", "2026-05-01", "--to", "2026-04-30"},
         "--from 2026-05-01 is after --to 2026-04-30"},
        {{"report", "profit-and-loss", "--from", "2999-01-01"},
         "--from 2999-01-01 is after today, the period's end without --to"},
        {{"report", "dashboard", "--as-of", "2026-04-01"}, "dashboard takes no --as-of"},
        {{"report", "profit-and-loss", "--with-stock", "--without-stock"},
         "give either --with-stock or --without-stock, not both"},
        {{"report", "trial-balance", "--with-stock"},
         "trial-balance takes no --with-stock: only the profit and loss and the balance sheet "
         "carry stock"},
        {{"report", "stock-valuation", "--without-stock"},
         "stock-valuation takes no --without-stock"},
        {{"report", "stock-valuation", "--company", "first"}, "--company takes a company id"},
        {{"demo", "generate"}, "demo generate needs --base-dir DIR"},
        {{"demo", "generate", "--base-dir", "x", "--scale", "0"}, "--scale takes a number above 0"},
        {{"demo", "generate", "--base-dir", "x", "--scale", "lots"},
         "--scale takes a number above 0"},
        {{"report", "stock-valuation", "--company-code", "Shop-A"},
         "--company-code takes a company code such as Company-001 (see 'orvessa-cli companies "
         "list'), not 'Shop-A'"},
        {{"report", "dashboard", "--company", "1", "--company-code", "Company-002"},
         "--company 1 and --company-code Company-002 name different companies"},
        {{"books", "verify", "--company-id", "none"}, "--company takes a company id"},
        {{"demo", "generate", "--base-dir", "x", "--admin-password", "abc12"},
         "Password must be at least 6 characters."},
        {{"demo", "generate", "--base-dir", "x", "--admin-password", "abcdef",
          "--admin-password-file", "pw.txt"},
         "give either --admin-password or --admin-password-file, not both"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        expect_failure(cli(args), 2, message);
    }
    const Outcome none = cli({});
    EXPECT_EQ(none.code, 2);
    EXPECT_TRUE(none.err.startsWith("Usage: orvessa-cli")) << none.err.toStdString();
    // Nothing was made on the way: no books, no demo folder.
    EXPECT_FALSE(fs::exists(get_settings().DB_PATH()));
    EXPECT_FALSE(fs::exists(base_ / "x"));
}

TEST_F(Cli, CommandsThatCannotReachTheBooksSaySo) {
    for (const QStringList& args :
         {QStringList{"report", "trial-balance"}, QStringList{"books", "verify"},
          QStringList{"backup", "create", "--key-file", path(key_file_)}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        expect_failure(cli(args), 1, "No books at " + path(get_settings().DB_PATH()));
    }
    EXPECT_FALSE(fs::exists(get_settings().DB_PATH()));
    expect_failure(cli({"books", "verify"}, {}, {{"SESSION_TIMEOUT_MINUTES", "soon"}}), 1,
                   "Invalid value for setting SESSION_TIMEOUT_MINUTES");
    const Outcome list = cli({"backup", "list"});
    EXPECT_EQ(list.code, 0);
    EXPECT_TRUE(list.out.contains("No local backups yet.")) << list.out.toStdString();
}

TEST_F(Cli, DemoGenerateMakesBooksToLogInTo) {
    const Outcome r = cli({"demo", "generate", "--base-dir", path(base_), "--scale", "0.0005",
                           "--admin-password", "demo-pass"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("masters ready")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("% of documents posted")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("BASE_DIR=" + path(base_))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("log in as user admin")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("demo-pass")) << "a given password is not echoed";

    EXPECT_EQ(count("SELECT count(*) FROM companies"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices"), 100);
    EXPECT_EQ(count("SELECT count(*) FROM purchase_invoices"), 25);
    EXPECT_TRUE(AuthService(session()).authenticate("admin", "demo-pass").success);
    release();

    // Existing books are never added to.
    expect_failure(cli({"demo", "generate", "--base-dir", path(base_), "--scale", "0.0005"}), 1,
                   path(base_) + " already holds books");
    EXPECT_EQ(count("SELECT count(*) FROM companies"), 1);

    // Without a password, a random one is made and shown once.
    const fs::path other = base_ / "second";
    const Outcome second =
        cli({"demo", "generate", "--base-dir", path(other), "--scale", "0.0002"});
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    const auto m = QRegularExpression(QStringLiteral("user admin with the password (\\S+) "))
                       .match(second.out);
    ASSERT_TRUE(m.hasMatch()) << second.out.toStdString();
    EXPECT_GE(m.captured(1).size(), 12);
    EXPECT_TRUE(fs::exists(other / "data" / "enterprise_accounting.db"));
}

TEST_F(Cli, TheAdminPasswordMayComeFromAFile) {
    const fs::path file = base_ / "admin.pw";
    std::ofstream(file) << "from-a-file\n";
    make_private(file);
    const fs::path books = base_ / "books";
    const Outcome r = cli({"demo", "generate", "--base-dir", path(books), "--scale", "0.0002",
                           "--admin-password-file", path(file)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("from-a-file")) << "a given password is not echoed";
    EXPECT_TRUE(r.out.contains("log in as user admin with the password you gave"))
        << r.out.toStdString();

    const fs::path short_file = base_ / "short.pw";
    std::ofstream(short_file) << "abc\n";
    expect_failure(cli({"demo", "generate", "--base-dir", path(base_ / "other"),
                        "--admin-password-file", path(short_file)}),
                   2, "Password must be at least 6 characters.");
    expect_failure(cli({"demo", "generate", "--base-dir", path(base_ / "other"),
                        "--admin-password-file", path(base_ / "missing.pw")}),
                   1, "Cannot read the password file " + path(base_ / "missing.pw"));
    EXPECT_FALSE(fs::exists(base_ / "other" / "data"));

    // Not a terminal: no question, a random password as before.
    const Outcome quiet =
        cli({"demo", "generate", "--base-dir", path(base_ / "third"), "--scale", "0.0002"});
    ASSERT_EQ(quiet.code, 0) << quiet.err.toStdString();
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.toStdString();
    EXPECT_TRUE(quiet.out.contains("(generated now; it is shown only here)"));
}

TEST_F(Cli, ACompanyIsNamedTheSameWayEverywhere) {
    generate_books();
    add_company("Second Shop");
    const Outcome table = cli({"companies", "list"});
    ASSERT_EQ(table.code, 0) << table.err.toStdString();
    EXPECT_TRUE(table.out.contains("Company-001")) << table.out.toStdString();
    EXPECT_TRUE(table.out.contains("Company-002")) << table.out.toStdString();
    EXPECT_TRUE(table.out.contains("Second Shop")) << table.out.toStdString();
    const QJsonArray listed =
        json_of({"companies", "list", "--format", "json"})["companies"].toArray();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[1].toObject()["id"].toInteger(), 2);
    EXPECT_EQ(listed[1].toObject()["code"].toString(), "Company-002");
    EXPECT_EQ(listed[1].toObject()["name"].toString(), "Second Shop");

    // --company, its old spelling --company-id and --company-code name the same company.
    for (const QStringList& named :
         {QStringList{"--company", "2"}, QStringList{"--company-id", "2"},
          QStringList{"--company-code", "Company-002"}, QStringList{"--company-code", "company-2"},
          QStringList{"--company", "2", "--company-code", "Company-002"}}) {
        SCOPED_TRACE(named.join(' ').toStdString());
        const QJsonObject r =
            json_of(QStringList{"report", "trial-balance", "--format", "json"} + named);
        EXPECT_EQ(r["company"].toObject()["name"].toString(), "Second Shop");
    }
    const Outcome verify = cli({"books", "verify", "--company-code", "Company-001"});
    EXPECT_EQ(verify.code, 0) << verify.err.toStdString();
    EXPECT_TRUE(verify.out.startsWith("Company Benchmark Traders Pvt Ltd (id 1)"))
        << verify.out.toStdString();
}

TEST_F(Cli, TheDashboardTableNamesItsFigures) {
    generate_books();
    const Outcome table = cli({"report", "dashboard"});
    ASSERT_EQ(table.code, 0) << table.err.toStdString();
    for (const char* label :
         {"Sales today", "Net profit", "Cash and bank", "Overdue invoices", "Profitable"}) {
        EXPECT_TRUE(table.out.contains(label)) << label << "\n" << table.out.toStdString();
    }
    EXPECT_FALSE(table.out.contains("today_sales")) << table.out.toStdString();
    // CSV keeps the keys other tools read.
    const Outcome csv = cli({"report", "dashboard", "--format", "csv"});
    EXPECT_TRUE(csv.out.contains("today_sales,")) << csv.out.toStdString();
}

TEST_F(Cli, BackupHelpSaysWhereTheKeyComesFrom) {
    for (const char* action : {"create", "verify", "restore"}) {
        SCOPED_TRACE(action);
        const Outcome r = cli({"backup", action, "--help"});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.out.contains("--key-file")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("VAULT_GDRIVE_BACKUP_ENCRYPTION_KEY")) << r.out.toStdString();
    }
}

TEST_F(Cli, StatementsCarryStockWhenAsked) {
    generate_books();
    const Date today = Clock::current()->today();
    const Date from(today.year() - 1, 4, 1), to(today.year() - 1, 9, 17);
    ReportService reports(session());
    const ProfitAndLoss pl = reports.get_profit_and_loss(1, from, to, StockInStatements::INCLUDED);
    const BalanceSheet bs = reports.get_balance_sheet(1, to, StockInStatements::INCLUDED);
    const ProfitAndLoss plain = reports.get_profit_and_loss(1, from, to);
    session().close();
    ASSERT_TRUE(pl.trading && bs.closing_stock);
    ASSERT_GT(bs.closing_stock->sign(), 0);

    const QStringList pl_args = {"report", "profit-and-loss", "--from",   from.to_qstring(),
                                 "--to",   to.to_qstring(),   "--format", "json"};
    const QJsonObject plj = json_of(pl_args + QStringList{"--with-stock"});
    const QJsonObject t = plj["trading"].toObject();
    EXPECT_EQ(t["opening_stock"].toString(), amount(pl.trading->opening_stock));
    EXPECT_EQ(t["purchases"].toString(), amount(pl.trading->purchases));
    EXPECT_EQ(t["closing_stock"].toString(), amount(pl.trading->closing_stock));
    EXPECT_EQ(t["cost_of_goods_sold"].toString(), amount(pl.trading->cost_of_goods_sold));
    EXPECT_EQ(t["sales"].toString(), amount(pl.trading->sales));
    EXPECT_EQ(t["gross_profit"].toString(), amount(pl.trading->gross_profit));
    EXPECT_EQ(t["sales_rows"].toArray().size(), qsizetype(pl.trading->sales_rows.size()));
    EXPECT_EQ(plj["net_profit"].toString(), amount(pl.net_profit));
    EXPECT_EQ(plj["expense_rows"].toArray().size(), qsizetype(pl.expense_rows.size()));
    // Without the option, or with --without-stock: the figures the command always gave.
    for (const QStringList& args : {pl_args, pl_args + QStringList{"--without-stock"}}) {
        const QJsonObject j = json_of(args);
        EXPECT_FALSE(j.contains("trading"));
        EXPECT_EQ(j["net_profit"].toString(), amount(plain.net_profit));
    }

    const QStringList bs_args = {"report", "balance-sheet", "--as-of", to.to_qstring()};
    const QJsonObject bsj = json_of(bs_args + QStringList{"--format", "json", "--with-stock"});
    EXPECT_EQ(bsj["closing_stock"].toString(), amount(*bs.closing_stock));
    EXPECT_EQ(bsj["total_assets"].toString(), amount(bs.total_assets));
    EXPECT_EQ(bsj["current_period_profit"].toString(), amount(bs.current_period_profit));
    EXPECT_EQ(bsj["opening_difference"].toString(), amount(bs.opening_difference));
    EXPECT_FALSE(json_of(bs_args + QStringList{"--format", "json"}).contains("closing_stock"));
    const Outcome table = cli(bs_args + QStringList{"--with-stock"});
    ASSERT_EQ(table.code, 0) << table.err.toStdString();
    EXPECT_TRUE(table.out.contains("Closing Stock")) << table.out.toStdString();
    EXPECT_TRUE(table.out.contains("Balanced apart from the difference in opening balances"))
        << table.out.toStdString();
}

TEST_F(Cli, ReportFiguresEqualTheServicesResults) {
    generate_books();
    const Date today = Clock::current()->today();
    const Date mid_year(today.year() - 1, 9, 30);
    const Date from(today.year() - 2, 4, 1);
    const QString company = "1";
    ReportService reports(session());
    const TrialBalance tb = reports.get_trial_balance(1, mid_year);
    const ProfitAndLoss pl = reports.get_profit_and_loss(1, from, mid_year);
    const BalanceSheet bs = reports.get_balance_sheet(1, mid_year);
    const StockValuationReport sv = reports.get_stock_valuation_report(1);
    const DashboardKpis kpis = reports.get_dashboard_kpis(1);
    session().close();
    ASSERT_FALSE(tb.rows.empty());
    ASSERT_FALSE(pl.income_rows.empty());
    ASSERT_FALSE(sv.rows.empty());

    // Trial balance, as JSON and as CSV.
    const QJsonObject tbj = json_of({"report", "trial-balance", "--company", company, "--as-of",
                                     mid_year.to_qstring(), "--format", "json"});
    EXPECT_EQ(tbj["as_of_date"].toString(), mid_year.to_qstring());
    EXPECT_EQ(tbj["total_debit"].toString(), amount(tb.total_debit));
    EXPECT_EQ(tbj["total_credit"].toString(), amount(tb.total_credit));
    EXPECT_EQ(tbj["is_balanced"].toBool(), tb.is_balanced);
    EXPECT_EQ(tbj["difference"].toString(), amount(tb.difference));
    const QJsonArray tb_rows = tbj["rows"].toArray();
    ASSERT_EQ(tb_rows.size(), qsizetype(tb.rows.size()));
    for (qsizetype i = 0; i < tb_rows.size(); ++i) {
        const auto row = tb_rows[i].toObject();
        const auto& want = tb.rows[std::size_t(i)];
        EXPECT_EQ(row["account_id"].toInteger(), want.account_id);
        EXPECT_EQ(row["code"].toString(), want.code);
        EXPECT_EQ(row["debit"].toString(), amount(want.debit));
        EXPECT_EQ(row["credit"].toString(), amount(want.credit));
    }
    const Outcome tbc =
        cli({"report", "trial-balance", "--to", mid_year.to_qstring(), "--format", "csv"});
    ASSERT_EQ(tbc.code, 0) << tbc.err.toStdString();
    const auto csv = parse_csv(tbc.out);
    // The demo bank's opening balance has no counterpart: it is named on its own row.
    ASSERT_EQ(tb.opening_difference.to_string(), "500000.0000");
    EXPECT_TRUE(tb.balanced_apart_from_openings());
    EXPECT_EQ(tbj["opening_difference"].toString(), amount(tb.opening_difference));
    ASSERT_EQ(csv.size(), tb.rows.size() + 3);  // header, accounts, the difference, total
    EXPECT_EQ(csv.front(), QStringList({"account_id", "code", "name", "group_name", "nature",
                                        "debit", "credit"}));
    for (std::size_t i = 0; i < tb.rows.size(); ++i) {
        EXPECT_EQ(csv[i + 1],
                  QStringList({QString::number(tb.rows[i].account_id), tb.rows[i].code,
                               tb.rows[i].name, tb.rows[i].group_name, tb.rows[i].nature,
                               amount(tb.rows[i].debit), amount(tb.rows[i].credit)}));
    }
    EXPECT_EQ(csv[csv.size() - 2], QStringList({"", "", "Difference in opening balances", "", "",
                                                amount(Decimal()), amount(tb.opening_difference)}));
    // The shown totals agree.
    EXPECT_EQ(csv.back(), QStringList({"", "", "Total", "", "", amount(tb.total_debit),
                                       amount(tb.total_debit)}));
    EXPECT_EQ(tb.total_credit + tb.opening_difference, tb.total_debit);

    // Profit and loss: every row and total, and the CSV's closing lines.
    const QJsonObject plj = json_of({"report", "profit-and-loss", "--from", from.to_qstring(),
                                     "--to", mid_year.to_qstring(), "--format", "json"});
    EXPECT_EQ(plj["start_date"].toString(), from.to_qstring());
    EXPECT_EQ(plj["end_date"].toString(), mid_year.to_qstring());
    EXPECT_EQ(plj["total_income"].toString(), amount(pl.total_income));
    EXPECT_EQ(plj["total_expense"].toString(), amount(pl.total_expense));
    EXPECT_EQ(plj["net_profit"].toString(), amount(pl.net_profit));
    EXPECT_EQ(plj["is_profit"].toBool(), pl.is_profit);
    auto expect_rows = [](const QJsonArray& got, const std::vector<StatementRow>& want) {
        ASSERT_EQ(got.size(), qsizetype(want.size()));
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].toObject()["code"].toString(), want[std::size_t(i)].code);
            EXPECT_EQ(got[i].toObject()["amount"].toString(), amount(want[std::size_t(i)].amount));
        }
    };
    expect_rows(plj["income_rows"].toArray(), pl.income_rows);
    expect_rows(plj["expense_rows"].toArray(), pl.expense_rows);
    const Outcome plc = cli({"report", "profit-and-loss", "--from", from.to_qstring(), "--to",
                             mid_year.to_qstring(), "--format", "csv"});
    const auto pl_csv = parse_csv(plc.out);
    ASSERT_EQ(pl_csv.size(), 1 + pl.income_rows.size() + pl.expense_rows.size() + 3);
    EXPECT_EQ(pl_csv.back(), QStringList({"Net Profit", "", "", "", "", amount(pl.net_profit)}));

    // Balance sheet.
    const QJsonObject bsj =
        json_of({"report", "balance-sheet", "--as-of", mid_year.to_qstring(), "--format", "json"});
    expect_rows(bsj["asset_rows"].toArray(), bs.asset_rows);
    expect_rows(bsj["liability_rows"].toArray(), bs.liability_rows);
    expect_rows(bsj["equity_rows"].toArray(), bs.equity_rows);
    EXPECT_EQ(bsj["total_assets"].toString(), amount(bs.total_assets));
    EXPECT_EQ(bsj["current_period_profit"].toString(), amount(bs.current_period_profit));
    EXPECT_EQ(bsj["total_equity_and_liabilities"].toString(),
              amount(bs.total_equity_and_liabilities));
    EXPECT_EQ(bsj["is_balanced"].toBool(), bs.is_balanced);
    EXPECT_EQ(bsj["opening_difference"].toString(), amount(bs.opening_difference));
    EXPECT_TRUE(bs.balanced_apart_from_openings());
    const Outcome bsc =
        cli({"report", "balance-sheet", "--as-of", mid_year.to_qstring(), "--format", "csv"});
    const auto bs_csv = parse_csv(bsc.out);
    ASSERT_GE(bs_csv.size(), 3u);
    EXPECT_EQ(bs_csv[bs_csv.size() - 2], QStringList({"Difference in opening balances", "", "", "",
                                                      "", amount(bs.opening_difference)}));
    EXPECT_EQ(bs_csv.back(), QStringList({"Total Equity and Liabilities", "", "", "", "",
                                          amount(bs.total_assets)}));

    // Stock valuation: quantities and rates keep four places too.
    const QJsonObject svj = json_of({"report", "stock-valuation", "--format", "json"});
    EXPECT_EQ(svj["total_valuation"].toString(), amount(sv.total_valuation));
    EXPECT_EQ(svj["product_count"].toInteger(), sv.product_count);
    const QJsonArray sv_rows = svj["rows"].toArray();
    ASSERT_EQ(sv_rows.size(), qsizetype(sv.rows.size()));
    for (qsizetype i = 0; i < sv_rows.size(); ++i) {
        const auto row = sv_rows[i].toObject();
        const auto& want = sv.rows[std::size_t(i)];
        EXPECT_EQ(row["sku"].toString(), want.sku);
        EXPECT_EQ(row["quantity"].toString(), amount(want.quantity));
        EXPECT_EQ(row["average_rate"].toString(), amount(want.average_rate));
        EXPECT_EQ(row["total_value"].toString(), amount(want.total_value));
        EXPECT_EQ(row["potential_sales_value"].toString(), amount(want.potential_sales_value));
    }

    // Dashboard: every figure, under the service's field names.
    const QJsonObject dj = json_of({"report", "dashboard", "--format", "json"});
    const std::vector<std::pair<const char*, Decimal>> amounts = {
        {"today_sales", kpis.today_sales},
        {"total_sales_fy", kpis.total_sales_fy},
        {"total_purchases_fy", kpis.total_purchases_fy},
        {"month_sales", kpis.month_sales},
        {"net_profit", kpis.net_profit},
        {"outstanding_receivables", kpis.outstanding_receivables},
        {"outstanding_payables", kpis.outstanding_payables},
        {"cash_balance", kpis.cash_balance},
        {"bank_balance", kpis.bank_balance},
        {"total_cash_and_bank", kpis.total_cash_and_bank},
        {"stock_valuation", kpis.stock_valuation},
    };
    for (const auto& [name, value] : amounts) EXPECT_EQ(dj[name].toString(), amount(value)) << name;
    EXPECT_EQ(dj["low_stock_count"].toInteger(), kpis.low_stock_count);
    EXPECT_EQ(dj["overdue_invoices_count"].toInteger(), kpis.overdue_invoices_count);
    EXPECT_EQ(dj["pending_bills_count"].toInteger(), kpis.pending_bills_count);
    EXPECT_EQ(dj["is_profitable"].toBool(), kpis.is_profitable);
    EXPECT_EQ(dj["monthly"].toArray().size(), qsizetype(kpis.monthly.size()));
}

TEST_F(Cli, StockValuationListsProductsSoldBeyondStockApart) {
    generate_books();
    // One product bought 10 and sold 12 in the main warehouse.
    const auto fy = value_as_int(session().scalar(
        "SELECT id FROM financial_years WHERE company_id = 1 ORDER BY id DESC LIMIT 1"));
    const auto store = session().query_one(
        "SELECT id, name FROM warehouses WHERE company_id = 1 AND is_deleted = 0 ORDER BY id");
    const auto unit = value_as_int(session().scalar("SELECT id FROM units WHERE company_id = 1"));
    ASSERT_TRUE(fy && store && unit);
    std::optional<WriteUnit> books(std::in_place, session());
    InventoryService inventory(session());
    const Product p = inventory.create_product(
        1, {.financial_year_id = *fy, .sku = "OVR-1", .name = "Oversold, Ltd", .unit_id = *unit});
    for (const auto& [in, out, day] :
         {std::tuple("10", "0", Date(2024, 4, 2)), std::tuple("0", "12", Date(2024, 4, 3))}) {
        inventory.record_stock_movement(
            1, {.financial_year_id = *fy,
                .product_id = p.id,
                .warehouse_id = store->int_at(0),
                .transaction_date = day,
                .transaction_type = Decimal::parse(in).sign() > 0 ? "Purchase In" : "Sales Out",
                .voucher_type = "Manual",
                .quantity_in = Decimal::parse(in),
                .quantity_out = Decimal::parse(out),
                .unit_rate = Decimal(100),
                .reference_number = QStringLiteral("REF-%1").arg(out)});
    }
    books->commit();
    books.reset();
    const StockValuationReport sv = ReportService(session()).get_stock_valuation_report(1);
    const DashboardKpis kpis = ReportService(session()).get_dashboard_kpis(1);
    session().close();
    ASSERT_FALSE(sv.sold_beyond_stock.empty());
    EXPECT_EQ(kpis.oversold_count, std::int64_t(sv.sold_beyond_stock.size()));
    const QString warehouse = store->text_at(1);

    // JSON: the valued rows as before, and the short products under their own key.
    const QJsonObject j = json_of({"report", "stock-valuation", "--format", "json"});
    EXPECT_EQ(j["rows"].toArray().size(), qsizetype(sv.rows.size()));
    for (const auto& row : j["rows"].toArray()) {
        EXPECT_NE(row.toObject()["sku"].toString(), "OVR-1");  // valued 0: not a row
    }
    const QJsonArray short_rows = j["sold_beyond_stock"].toArray();
    ASSERT_EQ(short_rows.size(), qsizetype(sv.sold_beyond_stock.size()));
    QJsonObject mine;
    for (const auto& row : short_rows) {
        if (row.toObject()["sku"].toString() == "OVR-1") mine = row.toObject();
    }
    EXPECT_EQ(mine["product_id"].toInteger(), p.id);
    EXPECT_EQ(mine["quantity_short"].toString(), "2.0000");
    const QJsonArray where = mine["warehouses"].toArray();
    ASSERT_EQ(where.size(), 1);
    EXPECT_EQ(where[0].toObject()["warehouse"].toString(), warehouse);
    EXPECT_EQ(where[0].toObject()["quantity_short"].toString(), "2.0000");
    const QJsonObject last = mine["last_movement"].toObject();
    EXPECT_EQ(last["date"].toString(), "2024-04-03");
    EXPECT_EQ(last["transaction_type"].toString(), "Sales Out");
    EXPECT_EQ(last["reference_number"].toString(), "REF-12");
    EXPECT_EQ(json_of({"report", "dashboard", "--format", "json"})["oversold_count"].toInteger(),
              kpis.oversold_count);

    // CSV: the valuation table unchanged, then the second table with its own header.
    const Outcome csv_out = cli({"report", "stock-valuation", "--format", "csv"});
    ASSERT_EQ(csv_out.code, 0) << csv_out.err.toStdString();
    const auto csv = parse_csv(csv_out.out);
    ASSERT_EQ(csv.size(), sv.rows.size() + 2 + 1 + sv.sold_beyond_stock.size());
    const std::size_t header = sv.rows.size() + 2;
    EXPECT_EQ(csv[header], QStringList({"product_id", "sku", "name", "warehouse", "quantity_short",
                                        "last_movement"}));
    const QStringList mine_csv = {QString::number(p.id), "OVR-1",  "Oversold, Ltd",
                                  warehouse + " (2)",    "2.0000", "2024-04-03 Sales Out REF-12"};
    EXPECT_NE(std::find(csv.begin() + qsizetype(header), csv.end(), mine_csv), csv.end())
        << csv_out.out.toStdString();

    // The terminal: a titled table under the valuation.
    const Outcome table = cli({"report", "stock-valuation"});
    ASSERT_EQ(table.code, 0) << table.err.toStdString();
    const auto at = table.out.indexOf("\nSold beyond stock\n");
    ASSERT_GT(at, table.out.indexOf("Total (")) << table.out.toStdString();
    EXPECT_TRUE(QRegularExpression("OVR-1 +Oversold, Ltd +" +
                                   QRegularExpression::escape(warehouse) +
                                   R"( \(2\) +2 +2024-04-03 Sales Out REF-12\n)")
                    .match(table.out.mid(at))
                    .hasMatch())
        << table.out.toStdString();
}

TEST_F(Cli, ReportDefaultsAndTheTerminalTable) {
    generate_books();
    const Date today = Clock::current()->today();
    // No dates: balances as of today, and the profit of the financial year so far.
    EXPECT_EQ(json_of({"report", "trial-balance", "--format", "json"})["as_of_date"].toString(),
              today.to_qstring());
    const QJsonObject pl = json_of({"report", "profit-and-loss", "--format", "json"});
    const Date year_start(today.month() >= 4 ? today.year() : today.year() - 1, 4, 1);
    EXPECT_EQ(pl["start_date"].toString(), year_start.to_qstring());
    EXPECT_EQ(pl["end_date"].toString(), today.to_qstring());
    // --to alone: the financial year that holds it.
    const QJsonObject earlier =
        json_of({"report", "profit-and-loss", "--to", Date(today.year() - 2, 6, 30).to_qstring(),
                 "--format", "json"});
    EXPECT_EQ(earlier["start_date"].toString(), Date(today.year() - 2, 4, 1).to_qstring());

    // The table shows amounts as the program does: grouped, two places.
    const TrialBalance tb = ReportService(session()).get_trial_balance(1);
    session().close();
    const Outcome table = cli({"report", "trial-balance"});
    ASSERT_EQ(table.code, 0) << table.err.toStdString();
    EXPECT_TRUE(table.out.startsWith("Trial Balance\nCompany: Benchmark Traders Pvt Ltd (id 1)\n"))
        << table.out.toStdString();
    QString total = format_currency(std::optional<Decimal>(tb.total_debit), QString(), 2);
    total.remove(' ');
    EXPECT_TRUE(table.out.contains(total)) << total.toStdString() << table.out.toStdString();
    // A sound book with an opening balance is not called unbalanced.
    EXPECT_FALSE(table.out.contains("Not balanced")) << table.out.toStdString();
    EXPECT_TRUE(table.out.contains("Difference in opening balances")) << table.out.toStdString();
    EXPECT_TRUE(table.out.contains("Balanced apart from the difference in opening balances"))
        << table.out.toStdString();
    const Outcome sheet = cli({"report", "balance-sheet"});
    EXPECT_FALSE(sheet.out.contains("Not balanced")) << sheet.out.toStdString();
    EXPECT_TRUE(sheet.out.contains("Balanced apart from the difference in opening balances"))
        << sheet.out.toStdString();

    expect_failure(cli({"report", "balance-sheet", "--company", "7"}), 1,
                   "There is no company with id 7 in the books.");
}

TEST_F(Cli, BooksVerifyIsCleanThenFindsACorruptedRunningTotal) {
    generate_books();
    const Outcome clean = cli({"books", "verify"});
    EXPECT_EQ(clean.code, 0) << clean.out.toStdString() << clean.err.toStdString();
    EXPECT_EQ(clean.out,
              "Company Benchmark Traders Pvt Ltd (id 1): no findings, the books are "
              "consistent.\n");

    session().execute(
        "UPDATE accounts SET current_debit = current_debit + 1 WHERE code = 'SALES01'");
    session().commit();
    session().close();
    for (const QStringList& args :
         {QStringList{"books", "verify"}, QStringList{"books", "verify", "--company", "1"}}) {
        const Outcome r = cli(args);
        expect_failure(r, 1, "the check found 1 fault in the books.");
        EXPECT_TRUE(r.out.contains("(id 1): 1 finding\n  - Account SALES01 keeps running totals"))
            << r.out.toStdString();
    }
    expect_failure(cli({"books", "verify", "--company", "2"}), 1,
                   "There is no company with id 2 in the books.");
}

// Another program's writes past the summary's triggers: a replaced line is put
// right when the program starts; a drift the totals do not show is rebuilt on
// request.
TEST_F(Cli, BooksVerifyRepairRebuildsTheKeptSummaries) {
    generate_books();
    session().execute(
        "INSERT OR REPLACE INTO journal_lines SELECT * FROM journal_lines WHERE id = "
        "(SELECT min(id) FROM journal_lines WHERE debit > 0)");
    session().commit();
    session().close();
    // The check only reads: it names the drift and leaves it (opening the books
    // for writing, as the program does at start, rebuilds it; the book check's
    // own tests show that).
    const Outcome replaced = cli({"books", "verify"});
    expect_failure(replaced, 1, "the check found 1 fault in the books.");
    EXPECT_TRUE(replaced.out.contains("The monthly ledger summary differs"))
        << replaced.out.toStdString();
    EXPECT_EQ(cli({"books", "verify", "--repair"}).code, 0);

    session().execute(
        "UPDATE ledger_month_totals SET month = '1999-01' WHERE month = (SELECT "
        "max(month) FROM ledger_month_totals)");
    session().commit();
    session().close();
    const Outcome drifted = cli({"books", "verify"});
    expect_failure(drifted, 1, "the check found 1 fault in the books.");
    EXPECT_TRUE(
        drifted.out.contains("  - The monthly ledger summary differs from the journal "
                             "lines; \"books verify --repair\" rebuilds it.\n"))
        << drifted.out.toStdString();
    const Outcome repaired = cli({"books", "verify", "--repair"});
    EXPECT_EQ(repaired.code, 0) << repaired.out.toStdString() << repaired.err.toStdString();
    EXPECT_EQ(repaired.out,
              "Rebuilt the kept summaries (monthly ledger totals, stock valuation states) from the "
              "books.\nCompany Benchmark Traders Pvt Ltd (id 1): no findings, the books are "
              "consistent.\n");
    EXPECT_EQ(count("SELECT count(*) FROM ledger_month_totals WHERE month = '1999-01'"), 0);
}

TEST_F(Cli, BackupCreateVerifyRestoreRoundTrip) {
    generate_books();
    const QString archive = make_backup();
    ASSERT_TRUE(fs::exists(archive.toStdString()));
    EXPECT_TRUE(archive.startsWith(path(get_settings().BACKUP_DIR() / "backup_Company-001_")));

    // The history row and the audit entry, as a backup from the program leaves them.
    const auto meta = BackupService().read_backup_metadata(archive.toStdString());
    ASSERT_TRUE(meta.metadata);
    EXPECT_EQ((*meta.metadata)["company_code"].toString(), "Company-001");
    EXPECT_EQ((*meta.metadata)["company_id"].toInteger(), 1);
    const QString name =
        QString::fromStdString(fs::path(archive.toStdString()).filename().string());
    EXPECT_EQ(count("SELECT count(*) FROM cloud_backups WHERE file_name = ? AND company_id = 1 AND "
                    "status = 'SUCCESS' AND checksum = ? AND google_file_id IS NULL",
                    {name, (*meta.metadata)["encrypted_sha256"].toString()}),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM audit_logs WHERE action = 'BackupCreated' AND module = "
                    "'Database' AND record_id = ? AND details = ?",
                    {name, "Encrypted backup '" + name + "' created (Cloud ID: None)"}),
              1);

    // Without a key only the envelope can be checked, and the output says so.
    const Outcome envelope = cli({"backup", "verify", archive});
    EXPECT_EQ(envelope.code, 0) << envelope.err.toStdString();
    EXPECT_TRUE(envelope.out.startsWith("Backup envelope is valid: " + archive +
                                        "\nCompany: Company-001 (id 1)\n"))
        << envelope.out.toStdString();
    EXPECT_TRUE(
        envelope.out.endsWith("Only the envelope and the encrypted checksum were checked: "
                              "no backup key was given (--key-file) or found in the "
                              "credential store, so the payload was not decrypted.\n"))
        << envelope.out.toStdString();
    const Outcome verify = cli({"backup", "verify", archive, "--key-file", path(key_file_)});
    EXPECT_EQ(verify.code, 0) << verify.err.toStdString();
    EXPECT_TRUE(
        verify.out.startsWith("Backup is valid: " + archive + "\nCompany: Company-001 (id 1)\n"))
        << verify.out.toStdString();
    EXPECT_TRUE(
        verify.out.endsWith("Decrypted and checked: both checksums, the signature, the "
                            "database's integrity and its tables.\nBook check: no "
                            "findings.\n"))
        << verify.out.toStdString();
    EXPECT_TRUE(verify.err.isEmpty()) << verify.err.toStdString();
    const QJsonDocument listed =
        QJsonDocument::fromJson(cli({"backup", "list", "--format", "json"}).out.toUtf8());
    ASSERT_EQ(listed.array().size(), 1);
    EXPECT_EQ(listed.array()[0].toObject()["path"].toString(), archive);

    // Work after the backup is undone by the restore; the old books are kept aside.
    add_company("Made After The Backup");
    release();
    const Outcome restored =
        cli({"backup", "restore", archive, "--key-file", path(key_file_), "--yes"});
    ASSERT_EQ(restored.code, 0) << restored.err.toStdString();
    EXPECT_TRUE(restored.out.startsWith("Database restored successfully and verified!\n"));
    EXPECT_EQ(company_names(), QStringList{"Benchmark Traders Pvt Ltd"});
    EXPECT_EQ(count("SELECT count(*) FROM audit_logs WHERE action = 'DatabaseRestored' AND "
                    "user_name = 'orvessa-cli' AND record_id = ?",
                    {name}),
              1);
    bool snapshot = false;
    for (const auto& e : fs::directory_iterator(get_settings().BACKUP_DIR())) {
        snapshot |= e.path().filename().string().starts_with("pre_restore_safety_");
    }
    EXPECT_TRUE(snapshot);
    release();
    EXPECT_EQ(cli({"books", "verify"}).code, 0);

    // On a new computer: the archive and its key bring the books back into an empty folder.
    const std::map<QString, QString> fresh = {{"BASE_DIR", path(base_ / "new-computer")}};
    const Outcome again =
        cli({"backup", "restore", archive, "--key-file", path(key_file_), "--yes"}, {}, fresh);
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_FALSE(again.out.contains("pre_restore_safety_")) << "there were no books to keep";
    const Outcome checked = cli({"books", "verify"}, {}, fresh);
    EXPECT_EQ(checked.code, 0) << checked.err.toStdString();
    EXPECT_TRUE(checked.out.startsWith("Company Benchmark Traders Pvt Ltd (id 1): no findings"));
}

TEST_F(Cli, RestoreAsksFirstAndStaysOutWhileTheProgramHasTheBooksOpen) {
    generate_books();
    const QString archive = make_backup();
    add_company("Live Only");
    release();

    // Anything but yes (a no, an empty line, no answer at all) leaves the books alone.
    for (const QByteArray& answer : {QByteArray("n\n"), QByteArray("\n"), QByteArray()}) {
        const Outcome r =
            cli({"backup", "restore", archive, "--key-file", path(key_file_)}, answer);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("Do you wish to continue? [y/N]")) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(
            "\norvessa-cli: Restore cancelled; the live database was not changed.\n"))
            << r.err.toStdString();
    }
    EXPECT_EQ(company_names().size(), 2);
    release();

    // The desktop program holds the database lock shared while it runs.
    {
        DatabaseFileLock desktop(get_settings().DB_PATH());
        ASSERT_TRUE(desktop.try_lock(DatabaseFileLock::Mode::SHARED));
        expect_failure(cli({"backup", "restore", archive, "--key-file", path(key_file_), "--yes"}),
                       1,
                       "The database is open in another Orvessa window or program. Close it and "
                       "start the restore again.");
        EXPECT_EQ(company_names().size(), 2);
        release();
    }
    const Outcome yes = cli({"backup", "restore", archive, "--key-file", path(key_file_)}, "y\n");
    EXPECT_EQ(yes.code, 0) << yes.err.toStdString();
    EXPECT_EQ(company_names(), QStringList{"Benchmark Traders Pvt Ltd"});
}

TEST_F(Cli, BadArchivesGiveTheirErrorAndExitCode1) {
    generate_books();
    const QString good = make_backup();
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QByteArray magic("ORVBACKUP\x00\x01", 11);
    QByteArray flipped = bytes;
    flipped[flipped.size() - 10] = flipped[flipped.size() - 10] == 'A' ? 'B' : 'A';

    struct Case {
        const char* file;
        QByteArray content;
        QString message;
    };
    const std::vector<Case> cases = {
        {"plain.orvbackup", "just some text",
         "Invalid backup format: missing ORVBACKUP magic signature."},
        {"short.orvbackup", magic + QByteArray(2, '\0'),
         "Corrupted backup file: truncated metadata length header."},
        {"cut.orvbackup", bytes.left(100), "Corrupted backup file: truncated metadata payload."},
        {"flipped.orvbackup", flipped, "Encrypted payload checksum mismatch! Expected: "},
    };
    release();
    const auto before = company_names();
    release();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = path(base_ / c.file);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();
        expect_failure(cli({"backup", "verify", file}), 1, c.message);
        expect_failure(cli({"backup", "restore", file, "--key-file", path(key_file_), "--yes"}), 1,
                       "Cannot restore invalid backup: " + c.message);
    }
    const QString missing = path(base_ / "missing.orvbackup");
    expect_failure(cli({"backup", "verify", missing}), 1, "File does not exist: " + missing);

    // A sound archive with another key fails at decryption and changes nothing.
    const fs::path other_key = base_ / "other.key";
    std::ofstream(other_key) << Fernet::generate_key().toStdString();
    make_private(other_key);
    expect_failure(cli({"backup", "restore", good, "--key-file", path(other_key), "--yes"}), 1,
                   "Decryption failed. Please ensure you are using the correct customer "
                   "encryption key: ");
    EXPECT_EQ(company_names(), before);
}

TEST_F(Cli, TheBackupKeyComesFromTheKeyFileOrTheVault) {
    generate_books();
    const QString key = QString::fromLatin1(Fernet::generate_key());

    // A key file that cannot be used stops the command; its content is never shown.
    expect_failure(cli({"backup", "create", "--key-file", path(base_ / "nope.key")}), 1,
                   "Cannot read the key file " + path(base_ / "nope.key"));
    const fs::path bad = base_ / "bad.key";
    std::ofstream(bad) << "secret-but-not-a-key";
    make_private(bad);
    const Outcome wrong = cli({"backup", "create", "--key-file", path(bad)});
    expect_failure(wrong, 1, "The key file " + path(bad) + " does not hold a backup key");
    EXPECT_FALSE(wrong.err.contains("secret-but-not-a-key"));
    // Without a credential store and without a key, no archive is made that could not be
    // restored. On a server with no session bus at all (a scheduled run) the command fails at
    // once, never waiting for the store's timeout, and says how to give the key.
    fs::create_directories(base_ / "empty-runtime");
    const std::map<QString, QString> no_bus = {{"DBUS_SESSION_BUS_ADDRESS", QString()},
                                               {"DISPLAY", QString()},
                                               {"WAYLAND_DISPLAY", QString()},
                                               {"XDG_RUNTIME_DIR", path(base_ / "empty-runtime")}};
    for (const auto& env : {std::map<QString, QString>{}, no_bus}) {
        const auto start = std::chrono::steady_clock::now();
        const Outcome refused = cli({"backup", "create"}, {}, env);
        const auto took = std::chrono::steady_clock::now() - start;
        expect_failure(refused, 1, "No backup was made: the backup encryption key");
        EXPECT_TRUE(refused.err.contains("--key-file"));
        EXPECT_TRUE(refused.err.contains("VAULT_GDRIVE_BACKUP_ENCRYPTION_KEY"));
        // Far below the credential store's 15 s timeout, with room for a loaded machine.
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_TRUE(BackupService().list_local_backups().empty());
    }

    // The vault's key (here from its environment variable) serves both ways.
    const std::map<QString, QString> vault_env = {{"VAULT_GDRIVE_BACKUP_ENCRYPTION_KEY", key}};
    const Outcome made =
        cli({"backup", "create", "--company-id", "1", "--company-code", "Shop-A"}, {}, vault_env);
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    EXPECT_FALSE(made.out.contains(key));
    const auto backups = BackupService().list_local_backups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(backups[0].file_name.startsWith("backup_Shop-A_"));
    release();
    // Another key cannot open it; the vault's key can.
    expect_failure(
        cli({"backup", "restore", backups[0].path, "--key-file", path(key_file_), "--yes"}), 1,
        "Decryption failed.");
    const Outcome restored = cli({"backup", "restore", backups[0].path, "--yes"}, {}, vault_env);
    EXPECT_EQ(restored.code, 0) << restored.err.toStdString();
}

// Two backups started at the same moment (a scheduled one and one by hand) run
// one after the other: each makes its own archive, and every archive decrypts.
TEST_F(Cli, BackupsStartedTogetherEachMakeASoundArchive) {
    generate_books();
    release();
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 2; ++i) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("BASE_DIR"), path(base_));
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + path(base_ / "no-bus"));
            p->setProcessEnvironment(env);
            p->setWorkingDirectory(path(base_));
            runs.push_back(std::move(p));
        }
        for (auto& p : runs) {
            p->start(QStringLiteral(ORV_CLI_PATH),
                     {"backup", "create", "--key-file", path(key_file_)});
        }
        for (auto& p : runs) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
    }
    const auto backups = BackupService().list_local_backups();
    EXPECT_EQ(backups.size(), std::size_t(2 * rounds));
    for (const auto& b : backups) {
        const Outcome v = cli({"backup", "verify", b.path, "--key-file", path(key_file_)});
        EXPECT_EQ(v.code, 0) << b.path.toStdString() << ": " << v.err.toStdString();
        EXPECT_TRUE(v.out.contains("Book check: no findings.")) << v.out.toStdString();
    }
    EXPECT_TRUE(fs::is_empty(get_settings().BACKUP_DIR() / "temp"));
}

// Everything the program writes is the user's alone; a key file others can
// read is pointed out.
TEST_F(Cli, TheBooksBackupsAndLogsArePrivate) {
    generate_books();
    const QString archive = make_backup();
    const fs::path db = get_settings().DB_PATH();
    std::vector<fs::path> mine = {db,
                                  db.parent_path(),
                                  fs::path(archive.toStdString()),
                                  get_settings().BACKUP_DIR(),
                                  get_settings().BACKUP_DIR() / "temp",
                                  base_ / "backup.lock",
                                  get_settings().LOG_DIR()};
    for (const auto& e : fs::directory_iterator(get_settings().LOG_DIR())) mine.push_back(e.path());
    for (const auto& p : mine) {
        ASSERT_TRUE(fs::exists(p)) << p;
        EXPECT_TRUE(private_to_owner(p)) << p;
    }
    release();
    const Outcome restored =
        cli({"backup", "restore", archive, "--key-file", path(key_file_), "--yes"});
    ASSERT_EQ(restored.code, 0) << restored.err.toStdString();
    for (const auto& e : fs::directory_iterator(get_settings().BACKUP_DIR())) {
        EXPECT_TRUE(private_to_owner(e.path())) << e.path();
    }
    EXPECT_TRUE(private_to_owner(db));

    const fs::path shared_key = base_ / "shared.key";
    fs::copy_file(key_file_, shared_key);
    fs::permissions(shared_key, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
    const Outcome warned = cli({"backup", "verify", archive, "--key-file", path(shared_key)});
    EXPECT_EQ(warned.code, 0) << warned.err.toStdString();
    EXPECT_EQ(warned.err, "Warning: the key file " + path(shared_key) +
                              " can be read by other users of this computer; make it private "
                              "(chmod 600 " +
                              path(shared_key) + ").\n");
}

// The book check's findings stop a restore unless --accept-findings is given,
// and are named either way.
TEST_F(Cli, RestoreOfBooksWithFindingsNeedsAcceptFindings) {
    generate_books();
    session().execute(
        "UPDATE accounts SET current_debit = current_debit + 1 WHERE code = 'SALES01'");
    session().commit();
    session().close();
    const QString archive = make_backup();
    add_company("Live Only");
    release();
    const auto before = company_names();
    release();

    const Outcome refused =
        cli({"backup", "restore", archive, "--key-file", path(key_file_), "--yes"});
    expect_failure(refused, 1,
                   "The books in this backup have findings: Account SALES01 keeps "
                   "running totals");
    EXPECT_TRUE(refused.err.trimmed().endsWith(
        "To restore them anyway, run the restore again with --accept-findings."))
        << refused.err.toStdString();
    EXPECT_EQ(company_names(), before);
    release();

    const Outcome verified = cli({"backup", "verify", archive, "--key-file", path(key_file_)});
    EXPECT_EQ(verified.code, 0) << verified.err.toStdString();
    EXPECT_TRUE(verified.out.contains(
        "Book check findings (a restore needs --accept-findings):\n  - Account SALES01 keeps"))
        << verified.out.toStdString();

    const Outcome accepted = cli({"backup", "restore", archive, "--key-file", path(key_file_),
                                  "--yes", "--accept-findings"});
    EXPECT_EQ(accepted.code, 0) << accepted.err.toStdString();
    EXPECT_TRUE(accepted.err.contains(
        "Restoring despite the book check's findings (--accept-findings):\n  - Account SALES01"))
        << accepted.err.toStdString();
    EXPECT_EQ(company_names(), QStringList{"Benchmark Traders Pvt Ltd"});
}

// A plain copy is valid only when it is this program's books.
TEST_F(Cli, VerifyRefusesPlainFilesThatAreNotTheBooks) {
    generate_books();
    release();
    const fs::path empty = base_ / "backup_empty.db";
    std::ofstream(empty).close();
    const fs::path foreign = base_ / "backup_foreign.db";
    SqliteConnection::open(foreign)->exec_script(
        "CREATE TABLE companies (id INTEGER PRIMARY KEY, name TEXT)");
    const auto read_bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const fs::path& f : {empty, foreign}) {
        SCOPED_TRACE(f.string());
        const std::string before = read_bytes(f);
        expect_failure(cli({"backup", "verify", path(f)}), 1,
                       path(f) + " is not an Orvessa book: it lacks table ");
        EXPECT_EQ(read_bytes(f), before);
    }
    const fs::path copy = base_ / "backup_copy.db";
    fs::copy_file(get_settings().DB_PATH(), copy);
    const Outcome good = cli({"backup", "verify", path(copy)});
    EXPECT_EQ(good.code, 0) << good.err.toStdString();
    EXPECT_TRUE(good.out.contains("A plain SQLite database copy of this program's books"));
}

TEST_F(Cli, ReadingCommandsLeaveAFileThatIsNotABookByteForByte) {
    const fs::path db = get_settings().DB_PATH();
    release();
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"an empty file", [&] { std::ofstream(db, std::ios::binary | std::ios::trunc); }},
        {"a text file",
         [&] { std::ofstream(db, std::ios::binary | std::ios::trunc) << "notes\n"; }},
        {"another program's database",
         [&] {
             auto conn = SqliteConnection::open(db);
             conn->exec_script(
                 "CREATE TABLE companies (id INTEGER PRIMARY KEY, name TEXT);"
                 "INSERT INTO companies (name) VALUES ('Someone else');");
         }},
    };
    const std::vector<QStringList> reading = {{"report", "trial-balance"},
                                              {"report", "dashboard", "--format", "json"},
                                              {"books", "verify"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            fs::remove(db.string() + suffix);
        c.make();
        const std::string before = read_file(db);
        for (const auto& args : reading) {
            SCOPED_TRACE(args.join(' ').toStdString());
            expect_failure(cli(args), 1, path(db) + " is not an Orvessa book");
            EXPECT_EQ(read_file(db), before);
            EXPECT_FALSE(fs::exists(db.string() + "-wal"));
        }
    }
}

TEST_F(Cli, ReadingCommandsNeverWriteToTheBooks) {
    generate_books();
    release();
    const fs::path db = get_settings().DB_PATH();
    {
        // Books kept with a rollback journal (another program's choice) stay that way.
        auto conn = SqliteConnection::open(db);
        conn->exec_script("PRAGMA journal_mode=DELETE");
    }
    const std::string before = read_file(db);
    for (const QStringList& args :
         {QStringList{"report", "trial-balance"}, QStringList{"report", "stock-valuation"},
          QStringList{"books", "verify"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = cli(args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(read_file(db), before);
    }
    auto conn = SqliteConnection::open(db, true);
    EXPECT_EQ(conn->query("PRAGMA journal_mode")[0].text_at(0), "delete");
}

// The demo's sales fill every table of the outward-supplies return.
TEST_F(Cli, DemoBooksHoldTheSalesAGstReturnIsMadeOf) {
    const Outcome r = cli({"demo", "generate", "--base-dir", path(base_), "--scale", "0.002",
                           "--admin-password", "demo-pass"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Registered customers with GSTINs that pass every check, of several states.
    std::set<QString> states;
    int registered = 0, unregistered = 0;
    for (const auto& row : session().query("SELECT tax_number FROM customers")) {
        const QString gstin = row.text_at(0);
        if (gstin.isEmpty()) {
            ++unregistered;
            continue;
        }
        ++registered;
        EXPECT_TRUE(check_gstin(gstin).ok() && !check_gstin(gstin).value.isEmpty())
            << gstin.toStdString();
        states.insert(gstin.left(2));
    }
    session().close();
    EXPECT_GT(registered, unregistered);
    EXPECT_GT(unregistered, 0);
    EXPECT_GE(states.size(), 3u);
    // Every product under an HSN or SAC code; services (SAC 99...) and cess goods among them.
    EXPECT_EQ(count("SELECT count(*) FROM products WHERE hsn_code IS NULL OR hsn_code = ''"), 0);
    EXPECT_GT(count("SELECT count(*) FROM products WHERE is_service = 1 AND hsn_code LIKE '99%'"),
              0);
    EXPECT_GT(count("SELECT count(*) FROM sales_invoices WHERE cess_amount > 0"), 0);
    EXPECT_GE(count("SELECT count(DISTINCT u.symbol) FROM products p JOIN units u ON u.id = "
                    "p.unit_id"),
              5);
    // Inter-state sales to unregistered buyers above the limit (a lakh, or two
    // and a half before August 2024), and cancelled invoices.
    EXPECT_GT(count("SELECT count(*) FROM sales_invoices i JOIN customers c ON c.id = "
                    "i.customer_id WHERE i.is_interstate = 1 AND c.tax_number IS NULL AND "
                    "i.total_amount > 250000 AND i.status <> 'Cancelled'"),
              0);
    EXPECT_GT(count("SELECT count(*) FROM sales_invoices WHERE status = 'Cancelled'"), 0);
    // Intra- and inter-state sales to both kinds of buyer; each place of supply
    // as its tax was charged.
    EXPECT_EQ(count("SELECT count(DISTINCT i.is_interstate || (c.tax_number IS NULL)) FROM "
                    "sales_invoices i JOIN customers c ON c.id = i.customer_id"),
              4);
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices WHERE place_of_supply IS NULL OR "
                    "(is_interstate = 1) <> (place_of_supply <> '27')"),
              0);
}

TEST_F(Cli, EarlierBooksGainTheirPlacesOfSupplyOnlyWhenOpenedForWriting) {
    generate_books();
    ASSERT_GT(count("SELECT count(*) FROM sales_invoices"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices WHERE place_of_supply IS NULL"), 0);
    // The books as a build before the place of supply left them.
    session().exec_script("ALTER TABLE sales_invoices DROP COLUMN place_of_supply");
    session().close();
    release();
    const fs::path db = get_settings().DB_PATH();
    const std::string before = read_file(db);
    for (const QStringList& args :
         {QStringList{"report", "trial-balance"}, QStringList{"report", "stock-valuation"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = cli(args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(read_file(db), before);
    }
    // A command that writes brings them up to date, every invoice with its place.
    const Outcome repair = cli({"books", "verify", "--repair"});
    EXPECT_EQ(repair.code, 0) << repair.err.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices WHERE place_of_supply IS NULL OR "
                    "length(place_of_supply) <> 2"),
              0);
    EXPECT_GT(count("SELECT count(*) FROM sales_invoices WHERE is_interstate = 1 AND "
                    "place_of_supply <> '27'"),
              0);
    EXPECT_EQ(count("SELECT count(*) FROM sales_invoices WHERE is_interstate = 0 AND "
                    "place_of_supply <> '27'"),
              0);
}

TEST_F(Cli, CsvCellsNeverRunAsFormulasAndTheTableShowsNoControlCharacters) {
    generate_books();
    session().execute("UPDATE accounts SET name = ? WHERE code = 'SALES01'",
                      {QStringLiteral("=HYPERLINK(\"http://x\")")});
    session().execute("UPDATE companies SET name = ? WHERE id = 1",
                      {QStringLiteral("Benchmark\x1b[2J\x07 Traders")});
    session().commit();
    session().close();

    const Outcome csv = cli({"report", "trial-balance", "--format", "csv"});
    ASSERT_EQ(csv.code, 0) << csv.err.toStdString();
    bool found = false;
    for (const auto& row : parse_csv(csv.out)) {
        if (!row.contains("SALES01")) continue;
        found = true;
        EXPECT_TRUE(row.contains("'=HYPERLINK(\"http://x\")")) << row.join('|').toStdString();
    }
    EXPECT_TRUE(found) << csv.out.toStdString();
    // Amounts stay numbers.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(",\\d+\\.\\d{4}(,|$)"),
                                   QRegularExpression::MultilineOption)
                    .match(csv.out)
                    .hasMatch())
        << csv.out.toStdString();

    const Outcome table = cli({"report", "trial-balance"});
    ASSERT_EQ(table.code, 0) << table.err.toStdString();
    EXPECT_TRUE(table.out.contains("Company: Benchmark[2J Traders (id 1)"))
        << table.out.toStdString();
    for (const QChar ch : table.out) {
        if (ch == QLatin1Char('\n')) continue;
        EXPECT_NE(ch.category(), QChar::Other_Control) << int(ch.unicode());
    }
}

TEST_F(Cli, ProblemsOfTheFolderAndTheSettingsAreOneLineNamingTheCause) {
    // A file where a folder of BASE_DIR should be.
    const fs::path blocker = base_ / "blocker";
    std::ofstream(blocker) << "x";
    const Outcome blocked = cli({"books", "verify"}, {}, {{"BASE_DIR", path(blocker / "books")}});
    expect_failure(blocked, 1,
                   "Cannot create the folder " + path(blocker / "books") +
                       ": a part of the path is a file, not a folder.");
    EXPECT_FALSE(blocked.err.contains("LOG ERROR"));
    if (::geteuid() != 0) {  // the superuser writes into any folder
        const fs::path locked = base_ / "locked";
        fs::create_directories(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        const Outcome r = cli({"books", "verify"}, {}, {{"BASE_DIR", path(locked)}});
        fs::permissions(locked, fs::perms::owner_all);
        expect_failure(r, 1, "Cannot write to the folder " + path(locked) + ": permission denied.");
    }
    expect_failure(cli({"books", "verify"}, {}, {{"SESSION_TIMEOUT_MINUTES", "0"}}), 1,
                   "Invalid value for setting SESSION_TIMEOUT_MINUTES: '0' is less than 1 minute");
}

TEST_F(Cli, ARestoreWithoutAnyKeySaysTheKeyIsMissing) {
    generate_books();
    const QString archive = make_backup();
    release();
    const auto before = company_names();
    release();
    const Outcome r = cli({"backup", "restore", archive, "--yes"});
    expect_failure(r, 1, "No backup key: this computer keeps no backup encryption key.");
    EXPECT_FALSE(r.err.contains("signature")) << r.err.toStdString();
    EXPECT_EQ(company_names(), before);
}

TEST_F(Cli, BackupsGoToGoogleDriveAndComeBackFromIt) {
    generate_books();
    FakeGoogleDrive drive;
    std::map<QString, QString> env = {{"GOOGLE_DRIVE_API_URL", drive.api_url()},
                                      {"GOOGLE_DRIVE_UPLOAD_URL", drive.upload_url()},
                                      {"GOOGLE_OAUTH_TOKEN_URL", drive.token_url()}};
    const auto archives = [] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(get_settings().BACKUP_DIR())) {
            n += e.path().extension() == ".orvbackup" &&
                 !e.path().filename().string().starts_with("pre_restore_safety_");
        }
        return n;
    };

    // Not connected: said plainly, and no backup is made.
    const Outcome unconnected =
        cli({"backup", "create", "--cloud", "--key-file", path(key_file_)}, {}, env);
    expect_failure(unconnected, 1, "Google Drive is not connected");
    EXPECT_EQ(archives(), 0);
    expect_failure(cli({"backup", "list", "--cloud"}, {}, env), 1, "Google Drive is not connected");

    // The sign-in as the vault's environment fallback gives it (no credential store here).
    env["VAULT_GDRIVE_OAUTH_TOKEN"] = QString::fromUtf8(drive.credentials().to_json_text());
    const Outcome made =
        cli({"backup", "create", "--cloud", "--key-file", path(key_file_)}, {}, env);
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const auto id_match =
        QRegularExpression(QStringLiteral("Uploaded to Google Drive: file id ([A-Za-z0-9_-]+)\n"))
            .match(made.out);
    ASSERT_TRUE(id_match.hasMatch()) << made.out.toStdString();
    const QString id = id_match.captured(1);
    const QString archive =
        QRegularExpression(QStringLiteral("Saved at: (.*)\n")).match(made.out).captured(1);
    ASSERT_TRUE(drive.file(id));
    EXPECT_EQ(drive.file(id)->content.toStdString(), read_file(archive.toStdString()));
    EXPECT_EQ(drive.file(id)->app_properties["company_code"].toString(), "Company-001");
    EXPECT_EQ(count("SELECT count(*) FROM cloud_backups WHERE google_file_id = ? AND status = "
                    "'SUCCESS'",
                    {id}),
              1);

    const QJsonDocument listed = QJsonDocument::fromJson(
        cli({"backup", "list", "--cloud", "--format", "json"}, {}, env).out.toUtf8());
    ASSERT_EQ(listed.array().size(), 1);
    EXPECT_EQ(listed.array()[0].toObject()["google_file_id"].toString(), id);
    EXPECT_EQ(listed.array()[0].toObject()["file_name"].toString(),
              QString::fromStdString(fs::path(archive.toStdString()).filename().string()));
    const Outcome table = cli({"backup", "list", "--cloud"}, {}, env);
    EXPECT_TRUE(table.out.contains("Orv Accounting / Company-001 / Backups"))
        << table.out.toStdString();
    EXPECT_TRUE(table.out.contains(id));

    // The cloud copy brings back the books as they were; the download does not stay.
    fs::remove(archive.toStdString());
    add_company("Made After The Backup");
    release();
    const Outcome restored = cli(
        {"backup", "restore", "--cloud-id", id, "--key-file", path(key_file_), "--yes"}, {}, env);
    ASSERT_EQ(restored.code, 0) << restored.err.toStdString();
    EXPECT_TRUE(restored.out.contains("Restored from: Google Drive file " + id))
        << restored.out.toStdString();
    EXPECT_EQ(company_names(), QStringList{"Benchmark Traders Pvt Ltd"});
    release();
    EXPECT_EQ(archives(), 0);

    // Ids that are not ids, and files that are not there.
    expect_failure(cli({"backup", "restore", "--cloud-id", "../../x", "--yes"}, {}, env), 2,
                   "--cloud-id needs a Google Drive file id");
    expect_failure(cli({"backup", "restore", "some.orvbackup", "--cloud-id", id, "--yes"}, {}, env),
                   2, "give either FILE or --cloud-id, not both");
    const Outcome missing = cli({"backup", "restore", "--cloud-id", "gone123", "--yes"}, {}, env);
    expect_failure(missing, 1,
                   "Could not download the backup from Google Drive: Google Drive API error: File "
                   "not found: gone123.");
    EXPECT_EQ(archives(), 0);

    // A failed upload leaves the local archive and fails the command.
    drive.set_storage_full(true);
    const Outcome full =
        cli({"backup", "create", "--cloud", "--key-file", path(key_file_)}, {}, env);
    expect_failure(full, 1,
                   "Local backup saved, but Google Drive cloud sync failed: Google Drive API "
                   "error: The user's Drive storage quota has been exceeded.");
    EXPECT_TRUE(full.out.contains("Saved at: "));
    EXPECT_EQ(archives(), 1);

    // The tokens are in no log.
    std::string logs;
    for (const auto& e : fs::directory_iterator(get_settings().LOG_DIR())) {
        if (e.is_regular_file()) logs += read_file(e.path());
    }
    for (const QString& t : drive.issued_tokens()) {
        EXPECT_EQ(logs.find(t.toStdString()), std::string::npos) << t.toStdString();
    }
}

}  // namespace
}  // namespace orv::test
