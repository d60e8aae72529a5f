/*
 * Enters a supplier's bill. A header holds the supplier, receiving warehouse, bill date,
 * inter-state flag and vendor number; below it, a line table's running totals feed the preview
 * label. The constructor loads the company and the active suppliers, builds both sections, threads
 * the tab order through the line table, adds one empty line and shows the first preview. Choosing
 * a supplier sets the inter-state flag, which the table uses for its tax split. save settles
 * pending edits, validates, checks the permission, builds the purchase record, creates it inside a
 * write unit, keeps the result in created_bill_ and accepts.
 */
#include "app/ui/dialogs/new_purchase_bill_dialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/database/models/purchase.h"
#include "app/database/session.h"
#include "app/services/company_service.h"
#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/purchase_service.h"
#include "app/ui/access_control.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/dialogs/document_line_products.h"
#include "app/ui/dialogs/sales_document_dialog.h"
#include "app/ui/prompts.h"
#include "app/ui/ui_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {

NewPurchaseBillDialog::NewPurchaseBillDialog(Session& session, std::int64_t company_id,
                                             std::int64_t financial_year_id,
                                             std::shared_ptr<const AccessControl> access,
                                             QWidget* parent)
    : QDialog(parent),
      session_(session),
      company_id_(company_id),
      financial_year_id_(financial_year_id),
      access_(std::move(access)) {
    setWindowTitle(QStringLiteral("Enter Vendor Purchase Bill"));
    resize(900, 640);
    setMinimumSize(820, 560);
    // Read once. on_supplier_changed needs it to decide inter-state, and does nothing while it is
    // empty.
    company_ = CompanyService(session_).get_company(company_id_);
    suppliers_ = PartyService(session_).list_suppliers(company_id_);
    // Inactive suppliers stay in the books but are not offered for new bills.
    std::erase_if(suppliers_, [](const Supplier& s) { return !s.is_active; });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    // The header must come first: build_lines reads interstate_check, which the header creates.
    layout->addWidget(build_header());
    layout->addWidget(build_lines(), 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    // Neither button acts as a default; keyPressEvent alone decides what a plain Enter does.
    cancel_button->setAutoDefault(false);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_button);
    save_button = new QPushButton(QStringLiteral("Save && Post Bill"));
    save_button->setObjectName(QStringLiteral("primaryBtn"));
    save_button->setAutoDefault(false);
    save_button->setMinimumWidth(200);
    save_button->setToolTip(QStringLiteral("Save and post the bill (Ctrl+Enter)"));
    connect(save_button, &QPushButton::clicked, this, &NewPurchaseBillDialog::save);
    buttons->addWidget(save_button);
    layout->addLayout(buttons);
    // Shortcuts come before the line fields, which take every plain Enter.
    install_dialog_keys(this, save_button);

    QWidget::setTabOrder(supplier_combo, warehouse_combo);
    QWidget::setTabOrder(warehouse_combo, bill_date_edit);
    QWidget::setTabOrder(bill_date_edit, interstate_check);
    QWidget::setTabOrder(interstate_check, vendor_invoice_edit);
    // The table places itself in the tab chain between the vendor number and the add-line button.
    line_table->set_tab_neighbours(vendor_invoice_edit, add_line_button);
    QWidget::setTabOrder(add_line_button, remove_line_button);
    QWidget::setTabOrder(remove_line_button, cancel_button);
    QWidget::setTabOrder(cancel_button, save_button);
    // Starts with one empty line, and the preview is drawn once so the label shows totals before
    // any edit.
    line_table->add_line();
    update_preview();
    supplier_combo->setFocus(Qt::OtherFocusReason);
}

QWidget* NewPurchaseBillDialog::build_header() {
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    supplier_combo = new SearchableComboBox();
    supplier_combo->set_item_model(
        party_item_model(suppliers_, &Supplier::supplier_code, supplier_combo));
    supplier_combo->lineEdit()->setPlaceholderText(QStringLiteral("Search name, code or phone..."));
    connect(supplier_combo, &QComboBox::currentIndexChanged, this,
            &NewPurchaseBillDialog::on_supplier_changed);
    top->addWidget(SalesDocumentDialog::labelled(QStringLiteral("Supplier *:"), supplier_combo), 2);

    warehouse_combo = new QComboBox();
    // preferred is the index of the first default warehouse. For example, with A, B (default) and
    // C (default) it is 1. With no default the first warehouse is chosen; with no warehouses the
    // combo stays empty and save refuses.
    int preferred = -1;
    for (const auto& w : InventoryService(session_).list_warehouses(company_id_)) {
        if (w.is_default && preferred < 0) preferred = warehouse_combo->count();
        // The id is stored as item data and read back with toLongLong in save.
        warehouse_combo->addItem(w.name, QVariant::fromValue<qlonglong>(w.id));
    }
    if (warehouse_combo->count() > 0) warehouse_combo->setCurrentIndex(std::max(preferred, 0));
    top->addWidget(
        SalesDocumentDialog::labelled(QStringLiteral("Receiving Warehouse *:"), warehouse_combo),
        2);

    bill_date_edit = new QDateEdit();
    bill_date_edit->setCalendarPopup(true);
    bill_date_edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    // The service refuses a date outside the bill's financial year.
    if (const auto fy = CompanyService(session_).get_financial_year(financial_year_id_)) {
        bill_date_edit->setDateRange(to_qdate(fy->start_date), to_qdate(fy->end_date));
    }
    bill_date_edit->setDate(to_qdate(Clock::current()->today()));
    top->addWidget(SalesDocumentDialog::labelled(QStringLiteral("Bill Date *:"), bill_date_edit),
                   1);
    layout->addLayout(top);

    auto* second = new QHBoxLayout();
    second->setSpacing(12);
    interstate_check = new QCheckBox(QStringLiteral("Inter-State Purchase (IGST Applicable)"));
    interstate_check->setToolTip(
        QStringLiteral("Ticked for a supplier in another state (by state or GSTIN); IGST then "
                       "replaces CGST and SGST."));
    // line_table is still null while the header is being built, hence the check. Later toggles
    // pass the flag to the table.
    connect(interstate_check, &QCheckBox::toggled, this, [this](bool on) {
        if (line_table != nullptr) line_table->set_interstate(on);
    });
    second->addWidget(interstate_check);
    second->addSpacing(24);
    auto* vendor_label = new QLabel(QStringLiteral("Vendor Invoice #:"));
    second->addWidget(vendor_label);
    vendor_invoice_edit = new QLineEdit();
    limit_to_column(vendor_invoice_edit, PurchaseInvoice::TABLE, "vendor_invoice_number");
    vendor_invoice_edit->setPlaceholderText(QStringLiteral("Supplier's invoice / bill number"));
    vendor_invoice_edit->setMaxLength(100);
    vendor_label->setBuddy(vendor_invoice_edit);
    second->addWidget(vendor_invoice_edit, 1);
    layout->addLayout(second);
    return box;
}

QWidget* NewPurchaseBillDialog::build_lines() {
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Purchased Items:"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    line_table = new DocumentLineTable(QStringLiteral("Product *"));
    // The shared line table is relabelled for purchases: cost instead of rate.
    line_table->setHorizontalHeaderItem(DocumentLineTable::RATE,
                                        new QTableWidgetItem(QStringLiteral("Purchase Cost (₹)")));
    line_table->setHorizontalHeaderItem(DocumentLineTable::TOTAL,
                                        new QTableWidgetItem(QStringLiteral("Line Total")));
    // The longer caption of the cost column fits.
    line_table->setColumnWidth(DocumentLineTable::RATE, 160);
    // Stock is bought in larger lots than it is sold.
    line_table->set_quantity_maximum(100000);
    // Takes the checkbox's current state, because toggles made before the table existed were not
    // forwarded.
    line_table->set_interstate(interstate_check->isChecked());
    // Products are loaded with their purchase prices.
    line_table->set_products(load_line_products(session_, company_id_, LinePrice::PURCHASE));
    connect(line_table, &DocumentLineTable::preview_changed, this,
            &NewPurchaseBillDialog::update_preview);
    layout->addWidget(line_table, 1);

    // The call fills add_line_button and remove_line_button, which the constructor's tab order
    // uses afterwards.
    layout->addLayout(line_table->make_line_buttons(add_line_button, remove_line_button));

    preview_label = new QLabel();
    preview_label->setObjectName(QStringLiteral("documentPreview"));
    QFont preview_font = preview_label->font();
    preview_font.setBold(true);
    preview_font.setPixelSize(14);
    preview_label->setFont(preview_font);
    preview_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    preview_label->setWordWrap(true);
    // The totals can be selected and copied.
    preview_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(preview_label);
    return box;
}

// Finds the chosen supplier in suppliers_ and lets the service decide inter-state from the company
// and that supplier. The user can still change the tick afterwards. With no selection or no
// company, the tick is left as it is.
void NewPurchaseBillDialog::on_supplier_changed() {
    const auto id = supplier_combo->current_id();
    if (!id || !company_) return;
    for (const auto& s : suppliers_) {
        if (s.id == *id) {
            interstate_check->setChecked(PurchaseService::is_interstate(*company_, s));
            return;
        }
    }
}

// Totals are labelled as input tax and formatted as currency. The table's pending error becomes
// the tooltip, which is empty when there is none.
void NewPurchaseBillDialog::update_preview() {
    preview_label->setText(DocumentLineTable::totals_summary(
        line_table->preview().totals, QStringLiteral("Input Tax"),
        [](const Decimal& amount) { return format_currency(amount); }));
    preview_label->setToolTip(line_table->preview().error);
}

void NewPurchaseBillDialog::save() {
    // Settles edits still in progress in the table and in the supplier search before any value is
    // read, so the last typed entry counts.
    line_table->settle_edits();
    supplier_combo->settle();
    const auto supplier_id = supplier_combo->current_id();
    // A negative index means no warehouse is selected.
    if (!supplier_id || warehouse_combo->currentIndex() < 0) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Please select a supplier and warehouse."));
        return;
    }
    // Any error the table's preview reports blocks the save and is shown in full.
    if (const QString problem = line_table->preview().error; !problem.isEmpty()) {
        prompts().warning(this, QStringLiteral("Validation Error"), problem);
        return;
    }
    // The permission is checked after validation and only when an access control was given.
    if (access_ != nullptr && !access_->require(this, QStringLiteral("purchase.create"))) return;

    NewPurchaseInvoice data;
    data.financial_year_id = financial_year_id_;
    data.supplier_id = *supplier_id;
    data.warehouse_id = warehouse_combo->currentData().toLongLong();
    data.bill_date = from_qdate(bill_date_edit->date());
    data.items = line_table->items();
    const QString vendor_number = vendor_invoice_edit->text().trimmed();
    // A blank vendor number stays unset rather than being stored empty.
    if (!vendor_number.isEmpty()) data.vendor_invoice_number = vendor_number;
    data.is_interstate = interstate_check->isChecked();
    // The user id is set only when the access control is known.
    if (access_ != nullptr) data.user_id = access_->user().id;
    std::optional<PurchaseInvoice> created;
    const bool ok = guard_action(this, &session_, QStringLiteral("Error"),
                                 QStringLiteral("Failed to create purchase bill: %1"), [&] {
                                     WriteUnit unit(session_);
                                     created = PurchaseService(session_).create_purchase_invoice(
                                         company_id_, data);
                                     unit.commit();
                                 });
    if (!ok) return;
    // Kept only after the guarded call ran through, so a failure leaves created_bill_ as it was.
    created_bill_ = created;
    accept();
}

// A plain Enter clicks the focused button if there is one and is otherwise swallowed, so QDialog's
// default-button handling never saves or closes the dialog. Other keys go to QDialog.
void NewPurchaseBillDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Only a button the user has moved to answers a plain Enter.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace orv
