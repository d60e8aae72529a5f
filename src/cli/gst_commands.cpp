// gst gstr1: a month's or a quarter's outward supplies as the portal's JSON,
// a workbook, or one CSV file per section.
#include <QFileInfo>

#include "app/services/gst_return_service.h"
#include "app/services/gstr1_export.h"
#include "cli/cli.h"

namespace orv::cli {
namespace {

const QString PERIOD = QStringLiteral("period");
const QString FORMAT = QStringLiteral("format");
const QString OUT = QStringLiteral("out");

const QString NOT_PRODUCED = QStringLiteral(
    "note: credit and debit notes (CDNR, CDNUR) are not produced yet; report them on the portal.");

int gstr1(Context& ctx) {
    if (!ctx.is_set(PERIOD)) {
        throw usage_error(
            QStringLiteral("give the return's period: --period 2026-11 (a month) or "
                           "--period 2026-Q3 (a quarter of the financial year)"));
    }
    const auto period = ReturnPeriod::parse(ctx.value(PERIOD));
    if (!period) {
        throw usage_error(QStringLiteral("--period %1 is neither a month (2026-11) nor a quarter "
                                         "of the financial year (2026-Q3)")
                              .arg(ctx.value(PERIOD)));
    }
    const QString format = ctx.value(FORMAT).toLower();
    if (format != QLatin1String("json") && format != QLatin1String("xlsx") &&
        format != QLatin1String("csv")) {
        throw usage_error(
            QStringLiteral("--format %1 is not one of json, xlsx, csv").arg(ctx.value(FORMAT)));
    }
    const QString out = ctx.value(OUT);
    if (out.isEmpty() && format == QLatin1String("xlsx")) {
        throw usage_error(QStringLiteral("--format xlsx needs --out FILE"));
    }
    if (out.isEmpty() && format == QLatin1String("csv")) {
        throw usage_error(QStringLiteral("--format csv needs --out FOLDER (one file per section)"));
    }
    const auto company_id = chosen_company(ctx);

    OpenBooks books(OpenBooks::Access::READ);
    Session& s = books.session();
    const Company company = resolve_company(s, company_id);
    Gstr1Return ret;
    try {
        ret = GstReturnService(s).gstr1(company.id, *period);
    } catch (const std::exception& e) {
        throw failed(QString::fromUtf8(e.what()));
    }
    s.close();

    for (const QString& w : ret.warnings) ctx.io.err << "warning: " << w << '\n';
    ctx.io.err << NOT_PRODUCED << '\n';
    try {
        if (format == QLatin1String("json") && out.isEmpty()) {
            ctx.io.out << QString::fromUtf8(Gstr1Export::portal_json(ret));
        } else if (format == QLatin1String("json")) {
            Gstr1Export::write_json(ret, out);
            ctx.io.out << "Wrote " << QFileInfo(out).absoluteFilePath() << '\n';
        } else if (format == QLatin1String("xlsx")) {
            Gstr1Export::write_xlsx(ret, out);
            ctx.io.out << "Wrote " << QFileInfo(out).absoluteFilePath() << '\n';
        } else {
            for (const QString& file : Gstr1Export::write_csv(ret, out)) {
                ctx.io.out << "Wrote " << QFileInfo(file).absoluteFilePath() << '\n';
            }
        }
    } catch (const std::runtime_error& e) {
        throw failed(QString::fromUtf8(e.what()));
    }
    return EXIT_OK;
}

}  // namespace

std::vector<Command> gst_commands() {
    return {
        {.group = QStringLiteral("gst"),
         .name = QStringLiteral("gstr1"),
         .summary = QStringLiteral("a month's or a quarter's outward supplies (GSTR-1) as the "
                                   "portal's offline-tool JSON, a workbook or CSV files"),
         .options =
             [](QCommandLineParser& p) {
                 add_company_options(p, QStringLiteral("default: the first company, as the "
                                                       "program opens it"));
                 p.addOption({PERIOD,
                              QStringLiteral("The month (YYYY-MM) or the quarter of the financial "
                                             "year (YYYY-Q1 .. YYYY-Q4; Q1 is April to June)."),
                              QStringLiteral("P")});
                 p.addOption({FORMAT,
                              QStringLiteral("json (default: the portal's offline-tool file), "
                                             "xlsx (one sheet per section) or csv (one file per "
                                             "section)."),
                              QStringLiteral("F"), QStringLiteral("json")});
                 p.addOption({OUT,
                              QStringLiteral("The file to write (a folder for csv); json goes to "
                                             "standard output without it."),
                              QStringLiteral("PATH")});
             },
         .run = gstr1},
    };
}

}  // namespace orv::cli
