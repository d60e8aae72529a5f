#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QCommandLineParser>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "app/database/models/company.h"
#include "app/database/session.h"
#include "app/utils/date.h"

namespace orv::cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;  // the work failed, or found faults in the books
inline constexpr int EXIT_USAGE = 2;   // the command line itself is wrong

// Ends a command: its message becomes the one line on standard error.
class Failure : public std::runtime_error {
public:
    Failure(int code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

inline Failure usage_error(const QString& message) {
    return Failure(EXIT_USAGE, message);
}
inline Failure failed(const QString& message) {
    return Failure(EXIT_FAILED, message);
}

struct Io {
    QTextStream& out;
    QTextStream& err;
    QTextStream& in;             // answers to questions (the restore's confirmation)
    bool show_progress = false;  // stage messages on standard error (a terminal is watching)
    bool input_echoed = false;   // answers typed at a terminal end their own line
};

struct Context {
    const QCommandLineParser& args;
    QStringList positional;
    Io& io;

    // What a command worked out before the settings were read, for its run.
    QMap<QString, QString> answers;

    QString value(const QString& option) const { return args.value(option); }
    bool is_set(const QString& option) const { return args.isSet(option); }
    // Writes one progress line when someone is watching.
    void progress(int percent, const QString& text) const;
};

struct Command {
    QString group;     // "backup"
    QString name;      // "create"
    QString summary;   // one line, for the command lists
    QString synopsis;  // positional arguments in the usage line, e.g. "FILE"
    int positional_count = 0;
    // The positional arguments may all be left out (an option stands in for them).
    bool positional_optional = false;
    std::function<void(QCommandLineParser&)> options;
    // Runs before the settings are first read (demo generate points them at its folder).
    std::function<void(Context&)> before_settings;
    std::function<int(Context&)> run;
};

std::vector<Command> backup_commands();
std::vector<Command> books_commands();
std::vector<Command> report_commands();
std::vector<Command> demo_commands();
std::vector<Command> companies_commands();
std::vector<Command> gst_commands();

// The whole program: `args` without the program name. Never throws.
int run(const QStringList& args, Io& io);

// The database of the settings' BASE_DIR, opened for one command: it must
// exist and is held shared against a restore by another program for the rest
// of this process's run. For writing it is brought up to the current schema;
// for reading it must be this build's books already and is never changed
// (no tables, no journal mode: every connection is read-only).
class OpenBooks {
public:
    enum class Access { READ, WRITE };
    explicit OpenBooks(Access access = Access::WRITE);
    ~OpenBooks();
    OpenBooks(const OpenBooks&) = delete;
    OpenBooks& operator=(const OpenBooks&) = delete;

    Session& session();
    const std::filesystem::path& database() const { return database_; }

private:
    std::filesystem::path database_;
};

// Holds the database lock shared for this process, as every program on the books does.
void hold_database(const std::filesystem::path& database);

// The options that name a company, the same for every command: --company ID
// (also spelled --company-id, as earlier versions had it) and --company-code
// CODE, the code `companies list` shows (Company-001). `what` ends the help
// text ("default: every company").
void add_company_options(QCommandLineParser& parser, const QString& what);
// The company id given by --company or --company-id, checked before any books are opened.
std::optional<std::int64_t> company_id_option(const Context& ctx);
// The company named by either option (both may be given when they agree).
std::optional<std::int64_t> chosen_company(const Context& ctx);
// The id a company code stands for ("Company-001" and "company-1" give 1); none
// for a text that is not such a code.
std::optional<std::int64_t> company_id_of_code(const QString& code);
// That company, or without an id the first active company (the one the program opens).
Company resolve_company(Session& session, std::optional<std::int64_t> id);
Date parse_date(const QString& text, const QString& option_name);
// The code the program's backup screen gives a company: "Company-" and the id in three digits.
QString company_code_for(std::int64_t company_id);
// A secret typed at the terminal without echo (the password's characters are
// never shown); read as a plain line when the input is not a terminal.
QString read_secret(Context& ctx, const QString& prompt);
// The first line of a file, without its line break (a password or key kept in a file).
QString read_first_line(const QString& path, const QString& what);

// Texts in one line, for the error line.
QString one_line(QString text);

// The user name that this program's audit entries carry.
QString audit_user();

}  // namespace orv::cli
