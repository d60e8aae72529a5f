#include "app/ui/pages/inventory_page.h"

#include <map>

#include <QHBoxLayout>
#include <QLocale>
#include <QShortcut>
#include <QStringList>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/inventory_service.h"
#include "app/services/taxation_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/product_dialog.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/prompts.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

const QString MANAGE = QStringLiteral("inventory.manage");

QWidget* tab_with(QWidget* content, QWidget* below = nullptr) {
    auto* tab = new QWidget();
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(content, 1);
    if (below != nullptr) layout->addWidget(below);
    return tab;
}

QString quantity_or_dash(const Decimal& quantity) {
    return quantity.is_zero() ? QStringLiteral("-") : format_quantity(quantity);
}

}  // namespace

InventoryPage::InventoryPage(const PageContext& context, QWidget* parent) : Page(context, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    QHBoxLayout* header = make_page_header(
        QStringLiteral("Inventory & Product Catalog"),
        QStringLiteral("Track stock levels, warehouse balances, SKU catalogs, and stock ledger."));
    refresh_button = new QPushButton(QStringLiteral("Refresh"));
    connect(refresh_button, &QPushButton::clicked, this, &InventoryPage::reload);
    header->addWidget(refresh_button);
    new_button = new QPushButton(QStringLiteral("+ New Product"));
    new_button->setObjectName(QStringLiteral("primaryBtn"));
    connect(new_button, &QPushButton::clicked, this, &InventoryPage::open_new_product);
    header->addWidget(new_button);
    layout->addLayout(header);

    tabs = new QTabWidget();
    products_table = new DataTable({"SKU", "Product Name", "Category", "Stock Qty", "Cost (₹)",
                                    "Price (₹)", "Tax Rate", "Status"});
    stretch_columns(*products_table, {QStringLiteral("Product Name")});
    products_table->set_bulk_delete_permission([this] { return access().can(MANAGE); });
    connect(products_table, &DataTable::bulk_delete_requested, this,
            &InventoryPage::delete_products);
    connect(products_table, &DataTable::row_double_clicked, this,
            [this](qint64 id) { edit_product(id); });
    // Enter on a row edits it, as a double-click does.
    auto* edit_key = new QShortcut(QKeySequence(Qt::Key_Return), products_table->table());
    edit_key->setContext(Qt::WidgetShortcut);
    connect(edit_key, &QShortcut::activated, this, [this] {
        const auto record = products_table->get_selected_item();
        if (record) edit_product(record->value(QStringLiteral("id")).toLongLong());
    });
    // "&&" shows one ampersand rather than making a shortcut.
    tabs->addTab(tab_with(products_table), QStringLiteral("Products && Stock Levels"));

    // Ledger rows are never deleted: this table offers no bulk delete.
    ledger_table = new DataTable({"Date", "Transaction Type", "Product", "Warehouse", "Qty In",
                                  "Qty Out", "Rate (₹)", "Total Value (₹)", "Ref #"},
                                 nullptr, 25, false);
    stretch_columns(*ledger_table, {QStringLiteral("Product"), QStringLiteral("Warehouse")});
    ledger_note = new QLabel(QStringLiteral("Showing the latest %1 stock movements.")
                                 .arg(QLocale(QLocale::English).toString(LEDGER_ROW_LIMIT)));
    ledger_note->setObjectName(QStringLiteral("subtitleLabel"));
    ledger_note->setVisible(false);
    tabs->addTab(tab_with(ledger_table, ledger_note), QStringLiteral("Stock Ledger Audit"));
    for (DataTable* t : {products_table, ledger_table}) {
        t->set_export_permission([this] { return access().can(QStringLiteral("reports.export")); });
    }
    layout->addWidget(tabs, 1);

    refresh_data();
}

void InventoryPage::update_permissions() {
    const bool allowed = access().can(MANAGE);
    new_button->setEnabled(allowed);
    new_button->setToolTip(allowed ? QStringLiteral("New Product (Ctrl+N)")
                                   : QStringLiteral("Your role does not allow managing products."));
}

bool InventoryPage::new_record() {
    open_new_product();
    return true;
}

void InventoryPage::refresh_data() {
    InventoryService inventory(session);
    std::map<std::int64_t, QString> categories;
    for (const auto& c : inventory.list_categories(company_id)) categories[c.id] = c.name;
    std::map<std::int64_t, QString> units;
    for (const auto& u : inventory.list_units(company_id)) units[u.id] = u.symbol;
    std::map<std::int64_t, QString> rates;
    for (const auto& t : TaxationService(session).get_all_tax_rates(company_id)) {
        rates[t.id] = t.rate_percent.quantize(3).to_qstring() + QLatin1Char('%');
    }
    const auto on_hand = inventory.quantities_on_hand(company_id);

    QList<Record> products;
    for (const auto& p : inventory.list_products(company_id)) {
        const auto qty_it = on_hand.find(p.id);
        const Decimal qty = qty_it != on_hand.end() ? qty_it->second : Decimal();
        const auto unit = units.find(p.unit_id);
        const auto category = p.category_id ? categories.find(*p.category_id) : categories.end();
        const auto rate = p.tax_rate_id ? rates.find(*p.tax_rate_id) : rates.end();
        const bool low = p.reorder_level.sign() > 0 && qty <= p.reorder_level;
        products << Record{
            {QStringLiteral("id"), QVariant::fromValue<qlonglong>(p.id)},
            {QStringLiteral("SKU"), p.sku},
            {QStringLiteral("Product Name"), p.name},
            {QStringLiteral("Category"),
             category != categories.end() ? category->second : QStringLiteral("-")},
            {QStringLiteral("Stock Qty"),
             format_quantity(qty, 2, unit != units.end() ? unit->second : QString())},
            {QStringLiteral("Cost (₹)"), format_currency(p.purchase_price)},
            {QStringLiteral("Price (₹)"), format_currency(p.selling_price)},
            {QStringLiteral("Tax Rate"), rate != rates.end() ? rate->second : QStringLiteral("0%")},
            {QStringLiteral("Status"), !p.is_active ? QStringLiteral("Inactive")
                                       : low        ? QStringLiteral("Low")
                                                    : QStringLiteral("Normal")}};
    }

    auto lines = inventory.latest_ledger_entries(company_id, LEDGER_ROW_LIMIT + 1);
    const bool truncated = lines.size() > std::size_t(LEDGER_ROW_LIMIT);
    if (truncated) lines.resize(std::size_t(LEDGER_ROW_LIMIT));
    QList<Record> ledger;
    ledger.reserve(qsizetype(lines.size()));
    for (const auto& line : lines) {
        const StockLedger& r = line.row;
        ledger << Record{
            {QStringLiteral("id"), QVariant::fromValue<qlonglong>(r.id)},
            {QStringLiteral("Date"), format_date(r.transaction_date)},
            {QStringLiteral("Transaction Type"), r.transaction_type},
            {QStringLiteral("Product"), line.product_name},
            {QStringLiteral("Warehouse"), line.warehouse_name},
            {QStringLiteral("Qty In"), quantity_or_dash(r.quantity_in)},
            {QStringLiteral("Qty Out"), quantity_or_dash(r.quantity_out)},
            {QStringLiteral("Rate (₹)"), format_currency(r.unit_rate)},
            {QStringLiteral("Total Value (₹)"), format_currency(r.total_value)},
            {QStringLiteral("Ref #"), r.reference_number && !r.reference_number->isEmpty()
                                          ? *r.reference_number
                                          : QStringLiteral("-")}};
    }
    products_table->set_data(products);
    ledger_table->set_data(ledger);
    ledger_note->setVisible(truncated);
    update_permissions();
}

void InventoryPage::reload() {
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load inventory: %1"), [this] { refresh_data(); });
}

bool InventoryPage::select_record(const QString& record_type, std::int64_t record_id) {
    if (record_type != QLatin1String("product")) return false;
    tabs->setCurrentIndex(PRODUCTS_TAB);
    if (show_record_in_table(*products_table, record_id)) return true;
    // A product added since the last refresh.
    refresh_data();
    return show_record_in_table(*products_table, record_id);
}

void InventoryPage::open_new_product() {
    if (!access().require(this, MANAGE)) return;
    std::unique_ptr<ProductDialog> dialog;
    if (!guard_action(this, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the product form: %1"), [&] {
                          dialog = std::make_unique<ProductDialog>(session, company_id,
                                                                   financial_year_id, std::nullopt,
                                                                   this, &access());
                      })) {
        return;
    }
    if (dialog->exec() != QDialog::Accepted) return;
    reload();
    show_toast(window(), QStringLiteral("Product created successfully!"),
               QStringLiteral("success"));
}

void InventoryPage::edit_product(std::int64_t product_id) {
    if (!access().require(this, MANAGE)) return;
    std::unique_ptr<ProductDialog> dialog;
    if (!guard_action(this, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the product: %1"), [&] {
                          dialog = std::make_unique<ProductDialog>(
                              session, company_id, financial_year_id,
                              InventoryService(session).require_product(company_id, product_id),
                              this, &access());
                      })) {
        return;
    }
    if (dialog->exec() != QDialog::Accepted) return;
    reload();
    show_toast(window(), QStringLiteral("Product updated successfully!"),
               QStringLiteral("success"));
}

void InventoryPage::delete_products(const QList<Record>& records) {
    if (!access().require(this, MANAGE)) return;
    // Products still in use are not deleted: the user may make them inactive instead.
    std::vector<std::int64_t> deletable, in_use;
    QStringList refusals;
    if (!run_with_error_toast(
            this, session, QStringLiteral("Failed to bulk delete products: "), [&] {
                InventoryService inventory(session);
                for (const auto& record : records) {
                    const auto id = record.value(QStringLiteral("id")).toLongLong();
                    const auto p = inventory.find_product(company_id, id);
                    if (!p) continue;
                    const QString refusal = inventory.deletion_refusal(company_id, *p);
                    if (refusal.isEmpty()) {
                        deletable.push_back(id);
                    } else {
                        refusals << refusal;
                        in_use.push_back(id);
                    }
                }
            })) {
        return;
    }
    const bool deactivate =
        offer_to_make_inactive(this, refusals, in_use.size(), QStringLiteral("product"));
    if (deletable.empty() && !deactivate) return;
    const bool ok = run_with_error_toast(
        this, session, QStringLiteral("Failed to bulk delete products: "), [&] {
            WriteUnit unit(session);
            InventoryService inventory(session);
            for (const auto id : deletable) inventory.delete_product(company_id, id);
            if (deactivate) {
                for (const auto id : in_use) inventory.set_product_active(company_id, id, false);
            }
            unit.commit();
        });
    if (!ok) return;
    reload();
    QStringList done;
    if (!deletable.empty()) {
        done << QStringLiteral("Successfully deleted %1 product(s)!").arg(deletable.size());
    }
    if (deactivate) done << QStringLiteral("%1 product(s) made inactive.").arg(in_use.size());
    show_toast(window(), done.join(QLatin1Char(' ')), QStringLiteral("success"));
}

}  // namespace orv
