// books verify: the books' self-check, company by company.
#include "app/database/repositories/company_repository.h"
#include "app/services/book_check_service.h"
#include "cli/cli.h"

namespace orv::cli {
namespace {

const QString REPAIR = QStringLiteral("repair");

int verify(Context& ctx) {
    const auto company_id = chosen_company(ctx);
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
             },
         .run = verify},
    };
}

}  // namespace orv::cli
