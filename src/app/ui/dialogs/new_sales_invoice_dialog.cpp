#include "app/ui/dialogs/new_sales_invoice_dialog.h"

#include <map>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/inventory_service.h"
#include "app/services/sales_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/prompts.h"
#include "app/ui/ui_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {

NewSalesInvoiceDialog::NewSalesInvoiceDialog(Session& session, std::int64_t company_id,
                                             std::int64_t financial_year_id,
                                             std::shared_ptr<const AccessControl> access,
                                             QWidget* parent)
    : SalesDocumentDialog(session, company_id, financial_year_id, std::move(access), parent) {
    setWindowTitle(QStringLiteral("Create New Sales Tax Invoice"));
    resize(900, 640);
    setMinimumSize(820, 560);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);

    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    top->addWidget(build_customer_field(QStringLiteral("Customer *:")), 2);
    warehouse_combo = new QComboBox();
    int preferred = -1;
    for (const auto& w : InventoryService(session_).list_warehouses(company_id_)) {
        if (w.is_default && preferred < 0) preferred = warehouse_combo->count();
        warehouse_combo->addItem(w.name, QVariant::fromValue<qlonglong>(w.id));
    }
    if (warehouse_combo->count() > 0) warehouse_combo->setCurrentIndex(std::max(preferred, 0));
    top->addWidget(labelled(QStringLiteral("Dispatch Warehouse *:"), warehouse_combo), 2);
    invoice_date_edit = make_date_edit(to_qdate(Clock::current()->today()));
    top->addWidget(labelled(QStringLiteral("Invoice Date *:"), invoice_date_edit), 1);
    layout->addLayout(top);

    auto* second = new QHBoxLayout();
    second->setSpacing(12);
    build_interstate_check(QStringLiteral("Inter-State Supply (IGST Applicable)"));
    second->addWidget(interstate_check);
    second->addSpacing(24);
    auto* po_label = new QLabel(QStringLiteral("Customer PO Ref:"));
    second->addWidget(po_label);
    po_ref_edit = new QLineEdit();
    po_ref_edit->setPlaceholderText(QStringLiteral("Customer Purchase Order Ref #"));
    po_ref_edit->setMaxLength(100);
    po_label->setBuddy(po_ref_edit);
    second->addWidget(po_ref_edit, 1);
    layout->addLayout(second);

    layout->addWidget(
        build_lines(QStringLiteral("Invoice Line Items:"), QStringLiteral("Product *")), 1);
    QHBoxLayout* buttons = build_buttons(QStringLiteral("Confirm && Post Invoice"));
    save_print_button = new QPushButton(QStringLiteral("Save && Print"));
    save_print_button->setAutoDefault(false);
    save_print_button->setToolTip(QStringLiteral(
        "Post the invoice, then save it as a PDF in your invoice folder and open it"));
    connect(save_print_button, &QPushButton::clicked, this, [this] {
        print_requested_ = true;
        save();
        // A save that did not go through leaves the next click to choose again.
        if (!created_invoice_) print_requested_ = false;
    });
    buttons->insertWidget(buttons->indexOf(save_button), save_print_button);
    layout->addLayout(buttons);

    QWidget::setTabOrder(customer_combo, warehouse_combo);
    QWidget::setTabOrder(warehouse_combo, invoice_date_edit);
    QWidget::setTabOrder(invoice_date_edit, interstate_check);
    QWidget::setTabOrder(interstate_check, po_ref_edit);
    finish(po_ref_edit);
    QWidget::setTabOrder(remove_line_button, cancel_button);
    QWidget::setTabOrder(cancel_button, save_print_button);
    QWidget::setTabOrder(save_print_button, save_button);
}

QString NewSalesInvoiceDialog::money(const Decimal& amount) const {
    return DocumentLineTable::rupees(amount);
}

bool NewSalesInvoiceDialog::confirm_stock(std::int64_t warehouse_id) {
    std::map<std::int64_t, std::pair<const LineProduct*, Decimal>> wanted;
    for (const auto& [product, quantity] : line_table->quantities()) {
        if (product->is_service) continue;
        auto& entry = wanted[product->id];
        entry.first = product;
        entry.second += quantity;
    }
    InventoryService inventory(session_);
    QStringList short_lines;
    for (const auto& [id, entry] : wanted) {
        const Decimal on_hand = inventory.get_product_stock(company_id_, id, warehouse_id);
        if (entry.second > on_hand) {
            short_lines << QStringLiteral("• %1: %2 to sell, %3 in stock")
                               .arg(entry.first->name, format_quantity(entry.second),
                                    format_quantity(on_hand));
        }
    }
    if (short_lines.isEmpty()) return true;
    return prompts().question(
        this, QStringLiteral("Insufficient Stock"),
        QStringLiteral("%1 does not hold enough of:\n\n%2\n\nIf you post this invoice, the stock "
                       "of these items will go below zero. Post it anyway?")
            .arg(warehouse_combo->currentText(), short_lines.join(QLatin1Char('\n'))));
}

void NewSalesInvoiceDialog::save() {
    line_table->settle_edits();
    customer_combo->settle();
    const auto customer_id = selected_customer_id();
    if (!customer_id || warehouse_combo->currentIndex() < 0) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Please select a customer and warehouse."));
        return;
    }
    if (!allowed("sales.create")) return;
    const std::int64_t warehouse_id = warehouse_combo->currentData().toLongLong();
    bool stock_ok = true;
    if (!guard_action(this, &session_, QStringLiteral("Error"),
                      QStringLiteral("Failed to create sales invoice: %1"),
                      [&] { stock_ok = confirm_stock(warehouse_id); }) ||
        !stock_ok) {
        return;
    }

    NewSalesInvoice data;
    data.financial_year_id = financial_year_id_;
    data.customer_id = *customer_id;
    data.warehouse_id = warehouse_id;
    data.invoice_date = from_qdate(invoice_date_edit->date());
    data.items = line_table->items();
    const QString po = po_ref_edit->text().trimmed();
    if (!po.isEmpty()) data.reference_number = po;
    data.is_interstate = interstate_check->isChecked();
    data.user_id = user_id();
    std::optional<SalesInvoice> created;
    const bool ok =
        guard_action(this, &session_, QStringLiteral("Error"),
                     QStringLiteral("Failed to create sales invoice: %1"), [&] {
                         WriteUnit unit(session_);
                         created = SalesService(session_).create_sales_invoice(company_id_, data);
                         unit.commit();
                     });
    if (!ok) return;
    created_invoice_ = created;
    accept();
}

}  // namespace orv
