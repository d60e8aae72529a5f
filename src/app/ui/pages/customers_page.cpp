/*
 * Builds the customer page on PartyPage. build_frame supplies the page frame with its two action
 * buttons, make_directory_table supplies the directory table, and this code adds a tab widget
 * holding the directory and a receivables ageing table. refresh_data fills both tables from
 * PartyService, merging per-customer outstanding and ledger figures into each directory row by
 * customer id. select_record brings a customer into view on the directory tab, reloading once when
 * that customer isn't listed.
 */
#include "app/ui/pages/customers_page.h"

#include <QVBoxLayout>

#include "app/services/party_service.h"
#include "app/ui/pages/page_support.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

// Wraps a table in a plain widget with 12 px margins, so each tab has the same inset.
QWidget* tab_with(QWidget* content) {
    auto* tab = new QWidget();
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(content);
    return tab;
}

}  // namespace

CustomersPage::CustomersPage(const PageContext& context, QWidget* parent)
    : PartyPage(context, QStringLiteral("Customer"), parent) {
    QVBoxLayout* layout =
        build_frame(QStringLiteral("Customer Management & Accounts Receivable"),
                    QStringLiteral("Customer accounts, outstanding balances, credit limits, and "
                                   "collections."),
                    QStringLiteral("Receive Payment"), QStringLiteral("+ New Customer"));

    tabs = new QTabWidget();
    make_directory_table({"Code", "Customer Name", "Phone", "Email", "GST / Tax ID",
                          "Credit Limit (₹)", "Outstanding (₹)", "Ledger Balance (₹)"});
    stretch_columns(*directory_table, {QStringLiteral("Customer Name"), QStringLiteral("Email")});
    tabs->addTab(tab_with(directory_table), QStringLiteral("Customer Directory"));
    aging_table = new DataTable(
        {"Customer", "Total Due (₹)", "0-30 Days", "31-60 Days", "61-90 Days", "90+ Days"}, nullptr,
        25, false);
    aging_table->set_export_permission(
        [this] { return access().can(QStringLiteral("reports.export")); });
    tabs->addTab(tab_with(aging_table), QStringLiteral("Receivables Aging Analysis"));
    layout->addWidget(tabs, 1);

    refresh_data();
}

void CustomersPage::refresh_data() {
    PartyService parties(session);
    // Both lookups are keyed by customer id and fetched once per refresh, not once per customer.
    const auto outstanding = parties.outstanding_by_customer(company_id);
    // The open invoices, and beside them the ledger with the opening balance.
    const auto ledger = parties.ledger_figures_by_customer(company_id);
    QList<Record> directory;
    for (const auto& c : parties.list_customers(company_id)) {
        const auto due = outstanding.find(c.id);
        const auto figures = ledger.find(c.id);
        // A customer with no ledger figures, or with no outstanding entry, shows a
        // default-constructed Decimal, formatted like any other amount.
        const Decimal balance =
            figures != ledger.end() ? figures->second.ledger_balance : Decimal();
        directory << Record{{QStringLiteral("id"), QVariant::fromValue<qlonglong>(c.id)},
                            {QStringLiteral("Code"), c.customer_code},
                            {QStringLiteral("Customer Name"), c.name},
                            {QStringLiteral("Phone"), or_dash(c.phone)},
                            {QStringLiteral("Email"), or_dash(c.email)},
                            {QStringLiteral("GST / Tax ID"), or_dash(c.tax_number)},
                            {QStringLiteral("Credit Limit (₹)"), format_currency(c.credit_limit)},
                            {QStringLiteral("Outstanding (₹)"),
                             format_currency(due != outstanding.end() ? due->second : Decimal())},
                            {QStringLiteral("Ledger Balance (₹)"), format_currency(balance)}};
    }
    QList<Record> aging;
    for (const auto& a : parties.get_customer_aging(company_id)) {
        // Ageing rows carry the customer id under "id", the same key the directory uses.
        aging << Record{{QStringLiteral("id"), QVariant::fromValue<qlonglong>(a.customer_id)},
                        {QStringLiteral("Customer"), a.customer_name},
                        {QStringLiteral("Total Due (₹)"), format_currency(a.total_outstanding)},
                        {QStringLiteral("0-30 Days"), format_currency(a.bucket_0_30)},
                        {QStringLiteral("31-60 Days"), format_currency(a.bucket_31_60)},
                        {QStringLiteral("61-90 Days"), format_currency(a.bucket_61_90)},
                        {QStringLiteral("90+ Days"), format_currency(a.bucket_90_plus)}};
    }
    // Both tables are set only after both lists are built, and update_permissions runs after every
    // refresh, not only at construction.
    directory_table->set_data(directory);
    aging_table->set_data(aging);
    update_permissions();
}

// Returns false for any record type other than "customer". It switches to the directory tab first,
// even when the row then turns out not to be listed.
bool CustomersPage::select_record(const QString& record_type, std::int64_t record_id) {
    if (record_type != QLatin1String("customer")) return false;
    tabs->setCurrentIndex(DIRECTORY_TAB);
    if (show_record_in_table(*directory_table, record_id)) return true;
    // A customer added since the last refresh.
    refresh_data();
    // The lookup is tried once more after the reload; a customer still missing gives false.
    return show_record_in_table(*directory_table, record_id);
}

}  // namespace orv
