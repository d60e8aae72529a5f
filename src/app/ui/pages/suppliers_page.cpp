#include "app/ui/pages/suppliers_page.h"

#include <QVBoxLayout>

#include "app/services/party_service.h"
#include "app/ui/pages/page_support.h"
#include "app/utils/formatters.h"

namespace orv {
SuppliersPage::SuppliersPage(const PageContext& context, QWidget* parent)
    : PartyPage(context, QStringLiteral("Supplier"), parent) {
    QVBoxLayout* layout =
        build_frame(QStringLiteral("Supplier Management & Accounts Payable"),
                    QStringLiteral("Vendor master, outstanding bills, credit terms, and "
                                   "disbursements."),
                    QStringLiteral("Make Payment"), QStringLiteral("+ New Supplier"));
    layout->addWidget(
        make_directory_table({"Code", "Supplier Name", "Phone", "Email", "GST / Tax ID",
                              "Terms (Days)", "Outstanding Due (₹)", "Ledger Balance (₹)"}),
        1);
    stretch_columns(*directory_table, {QStringLiteral("Supplier Name"), QStringLiteral("Email")});
    refresh_data();
}

void SuppliersPage::refresh_data() {
    PartyService parties(session);
    const auto outstanding = parties.outstanding_by_supplier(company_id);
    // The open bills, and beside them the ledger with the opening balance.
    const auto ledger = parties.ledger_figures_by_supplier(company_id);
    QList<Record> directory;
    for (const auto& s : parties.list_suppliers(company_id)) {
        const auto due = outstanding.find(s.id);
        const auto figures = ledger.find(s.id);
        const Decimal balance =
            figures != ledger.end() ? figures->second.ledger_balance : Decimal();
        directory << Record{
            {QStringLiteral("id"), QVariant::fromValue<qlonglong>(s.id)},
            {QStringLiteral("Code"), s.supplier_code},
            {QStringLiteral("Supplier Name"), s.name},
            {QStringLiteral("Phone"), or_dash(s.phone)},
            {QStringLiteral("Email"), or_dash(s.email)},
            {QStringLiteral("GST / Tax ID"), or_dash(s.tax_number)},
            {QStringLiteral("Terms (Days)"), QVariant::fromValue<qlonglong>(s.credit_terms_days)},
            {QStringLiteral("Outstanding Due (₹)"),
             format_currency(due != outstanding.end() ? due->second : Decimal())},
            {QStringLiteral("Ledger Balance (₹)"), format_currency(balance)}};
    }
    directory_table->set_data(directory);
    update_permissions();
}

bool SuppliersPage::select_record(const QString& record_type, std::int64_t record_id) {
    if (record_type != QLatin1String("supplier")) return false;
    if (show_record_in_table(*directory_table, record_id)) return true;
    refresh_data();
    return show_record_in_table(*directory_table, record_id);
}

}  // namespace orv
