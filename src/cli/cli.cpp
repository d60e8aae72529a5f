#include "cli/cli.h"

#include <chrono>

#include <QFile>
#include <QRegularExpression>

#include <termios.h>
#include <unistd.h>

#include "app/config/settings.h"
#include "app/database/book_file.h"
#include "app/database/database_engine.h"
#include "app/database/database_file_lock.h"
#include "app/database/database_setup.h"
#include "app/database/repositories/company_repository.h"
#include "app/database/scoped_session.h"
#include "app/services/backup_service.h"
#include "app/services/error_text.h"
#include "app/services/numbering_service.h"
#include "app/services/place_of_supply.h"
#include "app/utils/logger.h"
#include "app/utils/private_files.h"
#include "app/utils/system_error_text.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

const QString PROGRAM = QStringLiteral("orvessa-cli");

// Set once the log files are configured; before that the log's only sink is
// standard error, which carries nothing but the one error line.
bool logs_ready = false;
const QString VERSION = QStringLiteral("1.0.0");

struct Group {
    QString name;
    QString summary;
    std::vector<Command> commands;
};

std::vector<Group> groups() {
    return {
        {QStringLiteral("backup"),
         QStringLiteral("make, check, list and restore encrypted backups"), backup_commands()},
        {QStringLiteral("books"), QStringLiteral("check the books for consistency"),
         books_commands()},
        {QStringLiteral("report"), QStringLiteral("print financial reports (table, CSV or JSON)"),
         report_commands()},
        {QStringLiteral("demo"), QStringLiteral("create demonstration books"), demo_commands()},
        {QStringLiteral("companies"), QStringLiteral("list the companies in the books"),
         companies_commands()},
        {QStringLiteral("gst"), QStringLiteral("GST returns for the portal"), gst_commands()},
    };
}

// A command list entry: the name padded to `width`, the summary wrapped to 80 columns.
QString entry(const QString& name, const QString& summary, int width) {
    QString text = QStringLiteral("  ") + name.leftJustified(width) + QLatin1Char(' ');
    const qsizetype indent = text.size();
    qsizetype column = indent;
    bool first = true;
    for (const QString& word : summary.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!first && column + 1 + word.size() > 80) {
            text += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
        } else if (!first) {
            text += QLatin1Char(' ');
            ++column;
        }
        text += word;
        column += word.size();
        first = false;
    }
    return text + QLatin1Char('\n');
}

QString program_help() {
    QString text =
        QStringLiteral(
            "Usage: %1 COMMAND ACTION [options]\n"
            "\n"
            "Looks after Orvessa's books from the command line: backups for the system's\n"
            "scheduler, a check of the books, reports for other tools and demonstration data.\n"
            "It works on the books of BASE_DIR, read like the desktop program's settings\n"
            "(defaults, then a .env file in the working directory, then the environment).\n"
            "\n"
            "Commands:\n")
            .arg(PROGRAM);
    for (const auto& g : groups()) {
        for (const auto& c : g.commands) {
            text += entry(g.name + QLatin1Char(' ') + c.name, c.summary, 22);
        }
    }
    text += QStringLiteral(
        "\n"
        "Every command takes --help. Exit status: 0 success, 1 failure (or findings\n"
        "in the books), 2 a wrong command line.\n"
        "\n"
        "Options:\n"
        "  -h, --help     Displays this help.\n"
        "  -v, --version  Displays the version.\n");
    return text;
}

QString group_help(const Group& g) {
    QString text = QStringLiteral("Usage: %1 %2 ACTION [options]\n\n%3.\n\nActions:\n")
                       .arg(PROGRAM, g.name, g.summary.left(1).toUpper() + g.summary.mid(1));
    for (const auto& c : g.commands) {
        text += entry(c.name, c.summary, 16);
    }
    text += QStringLiteral("\nRun '%1 %2 ACTION --help' for the options of one action.\n")
                .arg(PROGRAM, g.name);
    return text;
}

QString command_help(const Command& c, const QCommandLineParser& parser) {
    // The parser's own usage line names only the executable; ours names the command.
    QString options = parser.helpText();
    const auto first_break = options.indexOf(QLatin1Char('\n'));
    options = first_break >= 0 ? options.mid(first_break + 1) : QString();
    // The parser repeats the description under the usage line; it is printed once here.
    const QString description = parser.applicationDescription();
    if (!description.isEmpty() && options.startsWith(description)) {
        options = options.mid(description.size());
    }
    while (options.startsWith(QLatin1Char('\n'))) options.remove(0, 1);
    QString usage = QStringLiteral("Usage: %1 %2 %3 [options]").arg(PROGRAM, c.group, c.name);
    if (!c.synopsis.isEmpty()) usage += QLatin1Char(' ') + c.synopsis;
    return usage + QStringLiteral("\n\n") + description + QStringLiteral("\n\n") + options;
}

int run_command(const Command& c, const QStringList& rest, Io& io) {
    QCommandLineParser parser;
    parser.setApplicationDescription(c.summary.left(1).toUpper() + c.summary.mid(1) +
                                     QLatin1Char('.'));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Not addHelpOption(): its --help-all lists Qt's own options, which this program has not.
    parser.addOption(
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help.")});
    if (c.options) c.options(parser);
    if (!parser.parse(QStringList{PROGRAM} + rest)) throw usage_error(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        io.out << command_help(c, parser);
        io.out.flush();
        return EXIT_OK;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != c.positional_count &&
        !(c.positional_optional && positional.isEmpty())) {
        if (positional.size() > c.positional_count) {
            throw usage_error(
                QStringLiteral("unexpected argument '%1' (see '%2 %3 %4 --help')")
                    .arg(positional.value(c.positional_count), PROGRAM, c.group, c.name));
        }
        throw usage_error(QStringLiteral("%1 is missing (see '%2 %3 %4 --help')")
                              .arg(c.synopsis, PROGRAM, c.group, c.name));
    }
    Context ctx{parser, positional, io, {}};
    if (c.before_settings) c.before_settings(ctx);
    // A folder the program cannot write to is said plainly, before the log
    // files fail one by one.
    if (auto problem = SystemErrorText::folder_problem(get_settings().BASE_DIR)) {
        throw failed(*problem);
    }
    // The log files of BASE_DIR take everything; the terminal gets only this
    // program's own output.
    setup_logging(get_settings().LOG_DIR(), false);
    logs_ready = true;
    ORV_LOG_INFO("orvessa-cli {} {} started", c.group, c.name);
    // A machine that only runs this program (a scheduled backup) gets the
    // same private modes on files an earlier version left.
    make_books_private();
    BackupService::remove_stale_files();
    const int code = c.run(ctx);
    io.out.flush();
    return code;
}

int dispatch(const QStringList& args, Io& io) {
    const QString first = args.value(0);
    if (args.isEmpty()) {
        io.err << program_help();
        io.err.flush();
        return EXIT_USAGE;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") ||
        first == QLatin1String("help")) {
        io.out << program_help();
        return EXIT_OK;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        io.out << PROGRAM << ' ' << VERSION << '\n';
        return EXIT_OK;
    }
    for (const auto& g : groups()) {
        if (g.name != first) continue;
        const QString action = args.value(1);
        if (action == QLatin1String("--help") || action == QLatin1String("-h")) {
            io.out << group_help(g);
            return EXIT_OK;
        }
        for (const auto& c : g.commands) {
            if (c.name == action) return run_command(c, args.mid(2), io);
        }
        QStringList names;
        for (const auto& c : g.commands) names << c.name;
        if (action.isEmpty()) {
            throw usage_error(QStringLiteral("'%1' needs an action: %2 (see '%3 %1 --help')")
                                  .arg(g.name, names.join(QStringLiteral(", ")), PROGRAM));
        }
        throw usage_error(QStringLiteral("unknown action '%1 %2'; the actions are: %3")
                              .arg(g.name, action, names.join(QStringLiteral(", "))));
    }
    throw usage_error(QStringLiteral("unknown command '%1' (see '%2 --help')").arg(first, PROGRAM));
}

}  // namespace

void Context::progress(int percent, const QString& text) const {
    if (!io.show_progress) return;
    io.err << QStringLiteral("%1% ").arg(percent, 3) << text << '\n';
    io.err.flush();
}

int run(const QStringList& args, Io& io) {
    int code = EXIT_FAILED;
    try {
        code = dispatch(args, io);
    } catch (const Failure& f) {
        // Failures of scheduled runs are found in the log afterwards too.
        if (logs_ready && f.code() == EXIT_FAILED) ORV_LOG_WARNING("orvessa-cli: {}", f.what());
        io.out.flush();
        io.err << PROGRAM << ": " << one_line(QString::fromStdString(f.what())) << '\n';
        code = f.code();
    } catch (const std::exception& e) {
        // The log keeps the system's own words; the terminal gets them translated.
        if (logs_ready) ORV_LOG_ERROR("orvessa-cli failed: {}", e.what());
        io.out.flush();
        io.err << PROGRAM << ": " << ErrorText::for_user(e) << '\n';
        code = EXIT_FAILED;
    }
    io.out.flush();
    io.err.flush();
    try {
        ScopedSession::remove();
    } catch (...) {
    }
    flush_logging();
    return code;
}

OpenBooks::OpenBooks(Access access) : database_(get_settings().DB_PATH()) {
    const QString name = QString::fromStdString(database_.string());
    if (!fs::exists(database_)) {
        throw failed(QStringLiteral("No books at %1: set BASE_DIR to the folder that holds the "
                                    "program's data folder.")
                         .arg(name));
    }
    hold_database(database_);
    if (access == Access::WRITE) {
        init_db();
        fill_places_of_supply_on_open();
        mark_stored_numbers_on_open();
        return;
    }
    const auto found = BookFile::inspect(database_);
    switch (found.kind) {
        case BookFile::Kind::BOOK:
            break;
        case BookFile::Kind::NOT_A_BOOK:
            ORV_LOG_WARNING("{} is not an Orvessa book: {}", database_.string(), found.detail);
            throw failed(QStringLiteral("%1 is not an Orvessa book (%2).").arg(name, found.detail));
        case BookFile::Kind::EARLIER_BOOK:
            // Reading never brings a file up to date (the program, or a command
            // that writes, does); what the reports need is most likely there.
            ORV_LOG_INFO("{} was written by an earlier version ({}); it is read as it is.",
                         database_.string(), found.detail);
            break;
    }
    DatabaseEngine::instance().set_read_only(true);
}

OpenBooks::~OpenBooks() {
    try {
        ScopedSession::remove();
    } catch (...) {
    }
}

Session& OpenBooks::session() {
    return ScopedSession::current();
}

void hold_database(const fs::path& database) {
    if (!DatabaseFileLock::hold_for_process(database, std::chrono::seconds(10))) {
        throw failed(QStringLiteral("Cannot lock the books at %1: another program is restoring "
                                    "them, or the lock file cannot be opened.")
                         .arg(QString::fromStdString(database.string())));
    }
}

namespace {
const QString COMPANY = QStringLiteral("company");
const QString COMPANY_CODE = QStringLiteral("company-code");
}  // namespace

void add_company_options(QCommandLineParser& parser, const QString& what) {
    parser.addOption({{COMPANY, QStringLiteral("company-id")},
                      QStringLiteral("Company id, as 'companies list' shows it (%1).").arg(what),
                      QStringLiteral("ID")});
    parser.addOption({COMPANY_CODE,
                      QStringLiteral("Company code instead of the id, e.g. Company-001."),
                      QStringLiteral("CODE")});
}

std::optional<std::int64_t> company_id_option(const Context& ctx) {
    if (!ctx.is_set(COMPANY)) return std::nullopt;
    bool ok = false;
    const qlonglong id = ctx.value(COMPANY).toLongLong(&ok);
    if (!ok || id <= 0) {
        throw usage_error(
            QStringLiteral("--%1 takes a company id (a positive whole number), not '%2'")
                .arg(COMPANY, ctx.value(COMPANY)));
    }
    return id;
}

std::optional<std::int64_t> company_id_of_code(const QString& code) {
    static const QRegularExpression shape(QStringLiteral("^company-([0-9]{1,18})$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto match = shape.match(code.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const qlonglong id = match.captured(1).toLongLong();
    return id > 0 ? std::optional<std::int64_t>(id) : std::nullopt;
}

std::optional<std::int64_t> chosen_company(const Context& ctx) {
    const auto by_id = company_id_option(ctx);
    if (!ctx.is_set(COMPANY_CODE)) return by_id;
    const QString code = ctx.value(COMPANY_CODE);
    const auto by_code = company_id_of_code(code);
    if (!by_code) {
        throw usage_error(QStringLiteral("--%1 takes a company code such as Company-001 (see "
                                         "'%2 companies list'), not '%3'")
                              .arg(COMPANY_CODE, PROGRAM, code));
    }
    if (by_id && *by_id != *by_code) {
        throw usage_error(QStringLiteral("--%1 %2 and --%3 %4 name different companies")
                              .arg(COMPANY)
                              .arg(*by_id)
                              .arg(COMPANY_CODE, code));
    }
    return by_code;
}

QString read_secret(Context& ctx, const QString& prompt) {
    ctx.io.err << prompt;
    ctx.io.err.flush();
    termios saved{};
    const bool terminal = ctx.io.input_echoed && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const QString line = ctx.io.in.readLine();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        ctx.io.err << '\n';  // the Enter typed was not echoed either
        ctx.io.err.flush();
    }
    return line;
}

QString read_first_line(const QString& path, const QString& what) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw failed(
            QStringLiteral("Cannot read the %1 file %2: %3").arg(what, path, file.errorString()));
    }
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

Company resolve_company(Session& session, std::optional<std::int64_t> id) {
    CompanyRepository companies(session);
    if (id) {
        if (auto c = companies.get_by_id(*id)) return *c;
        throw failed(QStringLiteral("There is no company with id %1 in the books.").arg(*id));
    }
    if (auto c = companies.get_first_active()) return *c;
    throw failed(QStringLiteral("The books hold no company yet."));
}

Date parse_date(const QString& text, const QString& option_name) {
    if (auto d = Date::parse_iso(text)) return *d;
    throw usage_error(
        QStringLiteral("--%1 takes a date as YYYY-MM-DD, not '%2'").arg(option_name, text));
}

QString company_code_for(std::int64_t company_id) {
    return BackupService::company_code_for(company_id);
}

QString one_line(QString text) {
    return SystemErrorText::one_line(std::move(text));
}

QString audit_user() {
    return PROGRAM;
}

}  // namespace orv::cli
