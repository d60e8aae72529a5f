// gst gstr1: a month's or a quarter's outward supplies as the portal's JSON,
// a workbook, or one CSV file per section. gst gstr3b: the summary return and
// the tax to pay, as text, a workbook or a printable PDF.
#include <QFileInfo>

#include "app/services/gst_return_service.h"
#include "app/services/gstr1_export.h"
#include "app/services/gstr3b_export.h"
#include "cli/cli.h"

namespace orv::cli {
namespace {

const QString PERIOD = QStringLiteral("period");
const QString FORMAT = QStringLiteral("format");
const QString OUT = QStringLiteral("out");
const QString XLSX = QStringLiteral("xlsx");
const QString PDF = QStringLiteral("pdf");

const QString NOT_PRODUCED = QStringLiteral(
    "note: credit and debit notes (CDNR, CDNUR) are not produced yet; report them on the portal.");

ReturnPeriod chosen_period(Context& ctx) {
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
    return *period;
}

void add_period_option(QCommandLineParser& p) {
    p.addOption({PERIOD,
                 QStringLiteral("The month (YYYY-MM) or the quarter of the financial "
                                "year (YYYY-Q1 .. YYYY-Q4; Q1 is April to June)."),
                 QStringLiteral("P")});
}

int gstr1(Context& ctx) {
    const ReturnPeriod period = chosen_period(ctx);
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
        ret = GstReturnService(s).gstr1(company.id, period);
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

int gstr3b(Context& ctx) {
    const ReturnPeriod period = chosen_period(ctx);
    if (ctx.is_set(XLSX) && ctx.value(XLSX).isEmpty()) {
        throw usage_error(QStringLiteral("--xlsx needs a FILE"));
    }
    if (ctx.is_set(PDF) && ctx.value(PDF).isEmpty()) {
        throw usage_error(QStringLiteral("--pdf needs a FILE"));
    }
    const auto company_id = chosen_company(ctx);

    OpenBooks books(OpenBooks::Access::READ);
    Session& s = books.session();
    const Company company = resolve_company(s, company_id);
    Gstr3bReturn ret;
    GstTieOut tie;
    try {
        GstReturnService service(s);
        const Gstr1Return outward = service.gstr1(company.id, period);
        ret = service.gstr3b(company.id, outward);
        tie = service.tie_out(company.id, outward);
    } catch (const std::exception& e) {
        throw failed(QString::fromUtf8(e.what()));
    }
    s.close();

    for (const QString& w : ret.warnings) ctx.io.err << "warning: " << w << '\n';
    ctx.io.out << Gstr3bExport::plain_text(ret) << '\n';
    for (const QString& line : Gstr3bExport::tie_out_text(tie)) ctx.io.out << line << '\n';
    ctx.io.out << '\n';
    for (const QString& n : gstr3b_not_covered()) ctx.io.out << "Not covered: " << n << '\n';
    try {
        if (ctx.is_set(XLSX)) {
            const QString file = Gstr3bExport::write_xlsx(ret, &tie, ctx.value(XLSX));
            ctx.io.out << "Wrote " << QFileInfo(file).absoluteFilePath() << '\n';
        }
        if (ctx.is_set(PDF)) {
            const QString file = Gstr3bExport::write_pdf(ret, &tie, ctx.value(PDF));
            ctx.io.out << "Wrote " << QFileInfo(file).absoluteFilePath() << '\n';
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
                 add_period_option(p);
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
        {.group = QStringLiteral("gst"),
         .name = QStringLiteral("gstr3b"),
         .summary = QStringLiteral("a month's or a quarter's summary return (GSTR-3B): supplies, "
                                   "input credit, the tax to pay in cash, and whether the returns "
                                   "agree with the books"),
         .options =
             [](QCommandLineParser& p) {
                 add_company_options(p, QStringLiteral("default: the first company, as the "
                                                       "program opens it"));
                 add_period_option(p);
                 p.addOption({XLSX, QStringLiteral("Also write the return as a workbook."),
                              QStringLiteral("FILE")});
                 p.addOption({PDF, QStringLiteral("Also write the return as a printable PDF."),
                              QStringLiteral("FILE")});
             },
         .run = gstr3b},
    };
}

}  // namespace orv::cli
