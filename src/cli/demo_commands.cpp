// demo generate: demonstration books made by the benchmark's generator, in a
// folder of their own, ready to open in the program.
#include <cmath>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>

#include "app/config/settings.h"
#include "app/database/database_engine.h"
#include "app/database/scoped_session.h"
#include "app/services/auth_service.h"
#include "app/utils/logger.h"
#include "book_generator.h"
#include "cli/cli.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

const QString BASE_DIR = QStringLiteral("base-dir");
const QString SCALE = QStringLiteral("scale");
const QString ADMIN_PASSWORD = QStringLiteral("admin-password");
const QString ADMIN_PASSWORD_FILE = QStringLiteral("admin-password-file");

// The administrator's password as the user gave it: on the command line, in a
// file (kept out of the process list and the shell's history), or typed at the
// terminal without echo. Blank: a random one.
QString admin_password(Context& ctx) {
    if (ctx.is_set(ADMIN_PASSWORD) && ctx.is_set(ADMIN_PASSWORD_FILE)) {
        throw usage_error(QStringLiteral("give either --%1 or --%2, not both")
                              .arg(ADMIN_PASSWORD, ADMIN_PASSWORD_FILE));
    }
    QString password;
    if (ctx.is_set(ADMIN_PASSWORD)) {
        password = ctx.value(ADMIN_PASSWORD);
        if (password.isEmpty()) {
            throw usage_error(QStringLiteral("--admin-password must not be empty"));
        }
    } else if (ctx.is_set(ADMIN_PASSWORD_FILE)) {
        password = read_first_line(ctx.value(ADMIN_PASSWORD_FILE), QStringLiteral("password"));
        if (password.isEmpty()) {
            throw usage_error(QStringLiteral("the file given in --%1 holds no password")
                                  .arg(ADMIN_PASSWORD_FILE));
        }
    } else if (ctx.io.input_echoed) {
        password =
            read_secret(ctx, QStringLiteral("Password for the user admin (blank: a random one): "));
    }
    if (!password.isEmpty()) {
        if (const QString problem = password_rule_problem(password); !problem.isEmpty()) {
            throw usage_error(problem);
        }
    }
    return password;
}
constexpr double MAX_SCALE = 10.0;

double scale_of(const Context& ctx) {
    if (!ctx.is_set(SCALE)) return 0.01;
    bool ok = false;
    const double s = ctx.value(SCALE).toDouble(&ok);
    if (!ok || !std::isfinite(s) || s <= 0 || s > MAX_SCALE) {
        throw usage_error(QStringLiteral("--scale takes a number above 0 and at most %1, not '%2'")
                              .arg(MAX_SCALE)
                              .arg(ctx.value(SCALE)));
    }
    return s;
}

// Points this run's settings at the demo folder before anything reads them.
void choose_folder(Context& ctx) {
    if (!ctx.is_set(BASE_DIR) || ctx.value(BASE_DIR).trimmed().isEmpty()) {
        throw usage_error(
            QStringLiteral("demo generate needs --base-dir DIR, the folder for the "
                           "demo books"));
    }
    scale_of(ctx);  // a wrong scale is reported before anything is created
    ctx.answers[ADMIN_PASSWORD] = admin_password(ctx);
    std::error_code ec;
    const fs::path dir = fs::absolute(ctx.value(BASE_DIR).toStdString(), ec);
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        throw failed(QStringLiteral("Cannot create the folder %1: %2")
                         .arg(ctx.value(BASE_DIR), QString::fromStdString(ec.message())));
    }
    ::setenv("BASE_DIR", dir.c_str(), 1);
}

void remove_partial_books(const fs::path& database) {
    try {
        ScopedSession::remove();
        DatabaseEngine::instance().dispose();
    } catch (...) {
    }
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::remove(fs::path(database.string() + suffix), ec);
    }
}

int generate(Context& ctx) {
    const fs::path base = get_settings().BASE_DIR;
    const fs::path database = get_settings().DB_PATH();
    if (fs::exists(database)) {
        throw failed(QStringLiteral("%1 already holds books (%2); demo books go into a new, empty "
                                    "folder.")
                         .arg(QString::fromStdString(base.string()),
                              QString::fromStdString(database.string())));
    }
    hold_database(database);

    bench::BookGenerator::Options options;
    options.scale = scale_of(ctx);
    options.admin_password = ctx.answers.value(ADMIN_PASSWORD);
    options.progress = [&ctx](const std::string& text) {
        ctx.io.out << "  " << QString::fromStdString(text) << '\n';
        ctx.io.out.flush();
    };
    ctx.io.out << "Generating demo books (scale " << options.scale << ") in "
               << QString::fromStdString(base.string()) << " ...\n";
    ctx.io.out.flush();
    bench::BookGenerator::Result book;
    try {
        book = bench::BookGenerator(options).generate();
        ScopedSession::remove();
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("Demo generation failed: {}", e.what());
        remove_partial_books(database);
        throw failed(QStringLiteral("Generating the demo books failed, nothing was kept: %1")
                         .arg(QString::fromUtf8(e.what())));
    }

    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("orvessa"));
    ctx.io.out << "Demo books ready: company #" << book.company_id << " with " << book.invoices
               << " sales invoices (" << book.cancelled << " of them cancelled), " << book.bills
               << " purchase bills, " << book.receipts + book.payments << " receipts and payments, "
               << book.products << " products, " << book.customers << " customers and "
               << book.suppliers << (book.suppliers == 1 ? " supplier.\n" : " suppliers.\n")
               << "Open them with:\n"
               << "  BASE_DIR=" << QString::fromStdString(base.string()) << ' ' << program << '\n';
    if (!options.admin_password.isEmpty()) {
        ctx.io.out << "and log in as user admin with the password you gave.\n";
    } else {
        ctx.io.out << "and log in as user admin with the password " << book.admin_password
                   << " (generated now; it is shown only here).\n";
    }
    return EXIT_OK;
}

}  // namespace

std::vector<Command> demo_commands() {
    return {
        {.group = QStringLiteral("demo"),
         .name = QStringLiteral("generate"),
         .summary = QStringLiteral("fill a new folder with demonstration books (company, years, "
                                   "masters, invoices, bills, payments)"),
         .options =
             [](QCommandLineParser& p) {
                 p.addOption({BASE_DIR,
                              QStringLiteral("The folder for the demo books; it must not hold "
                                             "books yet (required)."),
                              QStringLiteral("DIR")});
                 p.addOption({SCALE,
                              QStringLiteral("Size: 1.0 is five years with 200,000 invoices; the "
                                             "default 0.01 has 2,000."),
                              QStringLiteral("S")});
                 p.addOption({ADMIN_PASSWORD,
                              QStringLiteral("Password of the user admin (default: asked for "
                                             "without echo at a terminal, else a random one "
                                             "printed at the end). %1")
                                  .arg(password_rule_text()),
                              QStringLiteral("P")});
                 p.addOption({ADMIN_PASSWORD_FILE,
                              QStringLiteral("Read the password of the user admin from the first "
                                             "line of file F (it stays out of the process list "
                                             "and the shell history)."),
                              QStringLiteral("F")});
             },
         .before_settings = choose_folder,
         .run = generate},
    };
}

}  // namespace orv::cli
