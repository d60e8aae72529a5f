// books verify: the books' self-check, company by company; with --gst, the
// period's GST returns against the tax accounts instead.
#include "app/database/repositories/company_repository.h"
#include "app/services/book_check_service.h"
#include "app/services/gst_return_service.h"
#include "app/services/gstr3b_export.h"
#include "cli/cli.h"

namespace orv::cli {
namespace {

const QString REPAIR = QStringLiteral("repair");
const QString GST = QStringLiteral("gst");

// The returns of a period against the tax accounts: reconciling items are
// listed, only errors fail the check.
int verify_gst(Context& ctx, Session& s, const std::vector<Company>& companies,
               const ReturnPeriod& period) {
    std::size_t errors = 0;
    for (const auto& company : companies) {
        GstTieOut tie;
        try {
            tie = GstReturnService(s).tie_out(company.id, period);
        } catch (const std::exception& e) {
            throw failed(QString::fromUtf8(e.what()));
        }
        s.close();
        errors += tie.errors.size();
        ctx.io.out << QStringLiteral("Company %1 (id %2), GST returns for %3:\n")
                          .arg(company.name)
                          .arg(company.id)
                          .arg(period.label());
        for (const QString& line : Gstr3bExport::tie_out_text(tie)) {
            ctx.io.out << "  " << line << '\n';
        }
    }
    if (errors > 0) {
        throw failed(QStringLiteral("the GST returns disagree with the books: %1 %2.")
                         .arg(errors)
                         .arg(errors == 1 ? QStringLiteral("error") : QStringLiteral("errors")));
    }
    return EXIT_OK;
}

int verify(Context& ctx) {
    const auto company_id = chosen_company(ctx);
    std::optional<ReturnPeriod> gst_period;
    if (ctx.is_set(GST)) {
        gst_period = ReturnPeriod::parse(ctx.value(GST));
        if (!gst_period) {
            throw usage_error(QStringLiteral("--gst %1 is neither a month (2026-11) nor a quarter "
                                             "of the financial year (2026-Q3)")
                                  .arg(ctx.value(GST)));
        }
        if (ctx.is_set(REPAIR)) {
            throw usage_error(QStringLiteral("--gst and --repair cannot be used together"));
        }
    }
    // A plain check only reads (and leaves a file that is not the books as it
    // is); a repair writes, and opens the books as the program does.
    OpenBooks books(ctx.is_set(REPAIR) ? OpenBooks::Access::WRITE : OpenBooks::Access::READ);
    Session& s = books.session();
    std::vector<Company> companies;
    if (company_id) {
        companies.push_back(resolve_company(s, company_id));
    } else {
        companies = CompanyRepository(s).get_all(std::nullopt, 0, -1, QStringLiteral("id"), true);
        if (companies.empty()) throw failed(QStringLiteral("The books hold no company yet."));
    }
    if (gst_period) return verify_gst(ctx, s, companies, *gst_period);
    if (ctx.is_set(REPAIR)) {
        // The kept summaries are the file's, not a company's: all are rebuilt.
        BookCheckService(s).rebuild_summaries();
        ctx.io.out << "Rebuilt the kept summaries (monthly ledger totals, stock valuation states) "
                      "from the books.\n";
    }
    std::size_t total = 0;
    for (const auto& company : companies) {
        const auto findings = BookCheckService(s).verify_books(company.id);
        s.close();
        total += findings.size();
        ctx.io.out << QStringLiteral("Company %1 (id %2): ").arg(company.name).arg(company.id);
        if (findings.empty()) {
            ctx.io.out << "no findings, the books are consistent.\n";
            continue;
        }
        ctx.io.out << findings.size() << (findings.size() == 1 ? " finding\n" : " findings\n");
        for (const auto& f : findings) ctx.io.out << "  - " << f << '\n';
    }
    if (total > 0) {
        throw failed(QStringLiteral("the check found %1 %2 in the books.")
                         .arg(total)
                         .arg(total == 1 ? QStringLiteral("fault") : QStringLiteral("faults")));
    }
    return EXIT_OK;
}

}  // namespace

std::vector<Command> books_commands() {
    return {
        {.group = QStringLiteral("books"),
         .name = QStringLiteral("verify"),
         .summary = QStringLiteral("check that vouchers balance and running totals, documents, "
                                   "payments and stock agree with their lines"),
         .options =
             [](QCommandLineParser& p) {
                 add_company_options(p, QStringLiteral("check only this company; default: "
                                                       "every company"));
                 p.addOption({REPAIR, QStringLiteral("First rebuild the kept summaries (monthly "
                                                     "ledger totals, stock valuation states) from "
                                                     "the books, then check.")});
                 p.addOption({GST,
                              QStringLiteral("Check instead that the GST returns of the month "
                                             "(YYYY-MM) or quarter (YYYY-Q1..Q4) agree with the "
                                             "tax accounts; reconciling items are listed, errors "
                                             "fail the check."),
                              QStringLiteral("PERIOD")});
             },
         .run = verify},
    };
}

}  // namespace orv::cli
