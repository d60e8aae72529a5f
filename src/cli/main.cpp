// orvessa-cli: the books' administration from the command line (backups,
// checks, reports, demo data), on the same services and settings as the
// desktop program and without its interface.
#include <cstdio>

#include <QCoreApplication>
#include <QTextStream>

#include <unistd.h>

#include "app/utils/private_files.h"
#include "cli/cli.h"

int main(int argc, char** argv) {
    orv::use_private_file_modes();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvessa-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    orv::cli::Io io{out, err, in, ::isatty(STDERR_FILENO) == 1, ::isatty(STDIN_FILENO) == 1};
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return orv::cli::run(args, io);
}
