// companies list: the companies in the books with the id and code that the
// other commands' --company and --company-code take.
#include "app/database/repositories/company_repository.h"
#include "cli/cli.h"
#include "cli/report_output.h"

namespace orv::cli {
namespace {

const QString FORMAT = QStringLiteral("format");

int list(Context& ctx) {
    const Format format = parse_format(ctx.value(FORMAT));
    OpenBooks books(OpenBooks::Access::READ);
    const auto companies =
        CompanyRepository(books.session()).get_all(std::nullopt, 0, -1, QStringLiteral("id"), true);
    const bool table = format == Format::TABLE;
    Report r;
    r.title = QStringLiteral("Companies");
    r.columns = table ? QStringList{QStringLiteral("ID"),    QStringLiteral("Code"),
                                    QStringLiteral("Name"),  QStringLiteral("GSTIN"),
                                    QStringLiteral("State"), QStringLiteral("Default"),
                                    QStringLiteral("Active")}
                      : QStringList{QStringLiteral("id"),       QStringLiteral("code"),
                                    QStringLiteral("name"),     QStringLiteral("gstin"),
                                    QStringLiteral("state"),    QStringLiteral("is_default"),
                                    QStringLiteral("is_active")};
    r.empty_text = QStringLiteral("The books hold no company yet.");
    const auto flag = [table](bool value) {
        return table ? Cell(value ? QStringLiteral("Yes") : QStringLiteral("No"))
                     : Cell::boolean(value);
    };
    Json list = Json::array();
    for (const auto& c : companies) {
        const QString code = company_code_for(c.id);
        r.rows.push_back({{Cell::integer(c.id), code, c.name, c.tax_identifier.value_or(QString()),
                           c.state.value_or(QString()), flag(c.is_default), flag(c.is_active)}});
        list.append(
            Json::object()
                .set(QStringLiteral("id"), Json::integer(c.id))
                .set(QStringLiteral("code"), Json::string(code))
                .set(QStringLiteral("name"), Json::string(c.name))
                .set(QStringLiteral("gstin"),
                     c.tax_identifier ? Json::string(*c.tax_identifier) : Json::null())
                .set(QStringLiteral("state"), c.state ? Json::string(*c.state) : Json::null())
                .set(QStringLiteral("is_default"), Json::boolean(c.is_default))
                .set(QStringLiteral("is_active"), Json::boolean(c.is_active)));
    }
    r.json = Json::object().set(QStringLiteral("companies"), list);
    write_report(r, format, ctx.io.out);
    return EXIT_OK;
}

}  // namespace

std::vector<Command> companies_commands() {
    return {
        {.group = QStringLiteral("companies"),
         .name = QStringLiteral("list"),
         .summary = QStringLiteral("list the companies with the id and code other commands take"),
         .options =
             [](QCommandLineParser& p) {
                 p.addOption({FORMAT, QStringLiteral("table (default), csv or json."),
                              QStringLiteral("F"), QStringLiteral("table")});
             },
         .run = list},
    };
}

}  // namespace orv::cli
