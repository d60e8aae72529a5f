// orvessa-cli: the books' administration from the command line (backups,
// checks, reports, demo data), on the same services and settings as the
// desktop program and without its interface.
#include <cstdio>
#include <cstring>
#include <memory>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <unistd.h>

#include "app/utils/private_files.h"
#include "cli/cli.h"

int main(int argc, char** argv) {
    orv::use_private_file_modes();
    // Printing a PDF lays text out with fonts, which takes a GUI application;
    // without a display it runs on the offscreen platform.
    bool prints = false;
    for (int i = 1; i < argc; ++i) {
        prints = prints || std::strncmp(argv[i], "--pdf", 5) == 0;
    }
    std::unique_ptr<QCoreApplication> app;
    if (prints) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("orvessa-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    orv::cli::Io io{out, err, in, ::isatty(STDERR_FILENO) == 1, ::isatty(STDIN_FILENO) == 1};
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return orv::cli::run(args, io);
}
