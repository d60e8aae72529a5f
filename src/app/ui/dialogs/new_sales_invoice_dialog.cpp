#include "app/ui/dialogs/new_sales_invoice_dialog.h"

#include <map>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/company_service.h"
#include "app/services/gst_state_codes.h"
#include "app/services/inventory_service.h"
#include "app/services/place_of_supply.h"
#include "app/services/sales_service.h"
#include "app/ui/access_control.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/new_financial_year_dialog.h"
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
    // Any date may be typed: the invoice goes to the year its date falls in.
    invoice_date_edit = make_date_edit(to_qdate(Clock::current()->today()), false);
    auto* date_box = new QWidget();
    auto* date_layout = new QVBoxLayout(date_box);
    date_layout->setContentsMargins(0, 0, 0, 0);
    date_layout->setSpacing(2);
    date_layout->addWidget(labelled(QStringLiteral("Invoice Date *:"), invoice_date_edit));
    date_error_label = make_field_error_label();
    date_layout->addWidget(date_error_label);
    top->addWidget(date_box, 1);
    connect(invoice_date_edit, &QDateEdit::dateChanged, this,
            &NewSalesInvoiceDialog::on_date_changed);
    layout->addLayout(top);

    auto* second = new QHBoxLayout();
    second->setSpacing(12);
    place_of_supply_combo = new SearchableComboBox();
    auto* states = new QStandardItemModel(place_of_supply_combo);
    for (const auto& state : gst_states()) {
        if (!is_place_of_supply_code(state.code)) continue;
        states->appendRow(
            SearchableComboBox::make_item(QStringLiteral("%1 - %2").arg(state.code, state.name),
                                          state.code.toInt(), {}, {state.code}));
    }
    place_of_supply_combo->set_item_model(states);
    place_of_supply_combo->lineEdit()->setPlaceholderText(QStringLiteral("State code or name..."));
    place_of_supply_combo->setToolTip(
        QStringLiteral("The state the supply is made in: proposed from the customer's GSTIN or "
                       "state. IGST applies when it differs from the company's state."));
    place_of_supply_combo->setMinimumWidth(170);
    auto* pos_label = new QLabel(QStringLiteral("Place of Supply *:"));
    pos_label->setBuddy(place_of_supply_combo);
    second->addWidget(pos_label);
    second->addWidget(place_of_supply_combo, 1);
    second->addSpacing(12);
    build_interstate_check(QStringLiteral("Inter-State Supply (IGST Applicable)"));
    second->addWidget(interstate_check);
    second->addSpacing(12);
    auto* po_label = new QLabel(QStringLiteral("Customer PO Ref:"));
    second->addWidget(po_label);
    po_ref_edit = new QLineEdit();
    po_ref_edit->setPlaceholderText(QStringLiteral("Customer Purchase Order Ref #"));
    limit_to_column(po_ref_edit, SalesInvoice::TABLE, "reference_number");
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
    QWidget::setTabOrder(invoice_date_edit, place_of_supply_combo);
    QWidget::setTabOrder(place_of_supply_combo, interstate_check);
    QWidget::setTabOrder(interstate_check, po_ref_edit);
    finish(po_ref_edit);
    QWidget::setTabOrder(remove_line_button, cancel_button);
    QWidget::setTabOrder(cancel_button, save_print_button);
    QWidget::setTabOrder(save_print_button, save_button);
    on_date_changed();

    // Connected after the base's own handler: the customer's place of supply
    // has the last word on the inter-state box.
    connect(customer_combo, &QComboBox::currentIndexChanged, this,
            &NewSalesInvoiceDialog::propose_place_of_supply);
    connect(place_of_supply_combo, &QComboBox::currentIndexChanged, this,
            &NewSalesInvoiceDialog::on_place_of_supply_changed);
    if (company_ && company_state_code(*company_)) {
        interstate_check->setEnabled(false);
        interstate_check->setToolTip(
            QStringLiteral("Follows the place of supply: IGST when it is not the company's state "
                           "(%1).")
                .arg(place_of_supply_text(*company_state_code(*company_))));
    }
    propose_place_of_supply();
}

std::optional<QString> NewSalesInvoiceDialog::place_of_supply() const {
    const auto id = place_of_supply_combo->current_id();
    if (!id) return std::nullopt;
    return QStringLiteral("%1").arg(*id, 2, 10, QLatin1Char('0'));
}

void NewSalesInvoiceDialog::propose_place_of_supply() {
    if (!company_) return;
    std::optional<QString> code;
    const auto id = customer_combo->current_id();
    for (const auto& c : customers_) {
        if (id && c.id == *id) code = proposed_place_of_supply(*company_, c);
    }
    if (!id) code = company_state_code(*company_);
    if (code && is_place_of_supply_code(*code)) {
        place_of_supply_combo->select_id(code->toInt());
    } else {
        place_of_supply_combo->setCurrentIndex(-1);
    }
    on_place_of_supply_changed();
}

void NewSalesInvoiceDialog::on_place_of_supply_changed() {
    const auto code = place_of_supply();
    if (!company_ || !code) return;
    if (const auto inter = supply_is_interstate(*company_, *code)) {
        interstate_check->setChecked(*inter);
    }
}

void NewSalesInvoiceDialog::on_date_changed() {
    QString problem;
    try {
        const Date date = from_qdate(invoice_date_edit->date());
        if (!CompanyService(session_).financial_year_containing(company_id_, date)) {
            problem = QStringLiteral("No financial year contains %1.").arg(format_date(date));
        }
    } catch (const std::exception&) {
        // The save reads the years again and reports what went wrong.
    }
    show_field_problem(invoice_date_edit, date_error_label, problem);
}

std::optional<std::int64_t> NewSalesInvoiceDialog::year_of_date() {
    const Date date = from_qdate(invoice_date_edit->date());
    if (const auto fy = CompanyService(session_).financial_year_containing(company_id_, date)) {
        return fy->id;
    }
    const FinancialYearSpan span = indian_financial_year_containing(date);
    const QString missing =
        QStringLiteral("No financial year of this company contains the invoice date %1.")
            .arg(format_date(date));
    if (access_ != nullptr && !access_->can(QStringLiteral("settings.manage"))) {
        prompts().warning(this, QStringLiteral("No Financial Year"),
                          missing + QStringLiteral(" Please ask an administrator to create the "
                                                   "financial year %1.")
                                        .arg(span.name));
        return std::nullopt;
    }
    if (!prompts().question(this, QStringLiteral("No Financial Year"),
                            missing + QStringLiteral("\n\nCreate the financial year %1 (%2 to %3) "
                                                     "now?")
                                          .arg(span.name, format_date(span.start_date),
                                               format_date(span.end_date)))) {
        return std::nullopt;
    }
    NewFinancialYearDialog dialog(session_, company_id_, this, date);
    dialog.current_check->setChecked(false);  // the working year stays as the user chose it
    if (dialog.exec() != QDialog::Accepted || !dialog.created_fy) return std::nullopt;
    on_date_changed();
    const FinancialYear& made = *dialog.created_fy;
    if (made.start_date <= date && date <= made.end_date) return made.id;
    prompts().warning(this, QStringLiteral("No Financial Year"),
                      QStringLiteral("The financial year %1 does not contain the invoice date %2.")
                          .arg(made.name, format_date(date)));
    return std::nullopt;
}

bool NewSalesInvoiceDialog::confirm_zero_value() {
    const auto& preview = line_table->preview();
    if (preview.lines.empty() || !preview.error.isEmpty() ||
        !preview.totals.total_amount.is_zero()) {
        return true;
    }
    // A posted invoice keeps its number for good: a nil invoice is asked about first.
    return prompts().question(
        this, QStringLiteral("Zero-Value Invoice"),
        QStringLiteral("This invoice comes to %1. Posting it uses up the next invoice number. "
                       "Post it anyway?")
            .arg(money(preview.totals.total_amount)));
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
    if (!confirm_zero_value()) return;
    std::optional<std::int64_t> year;
    if (!guard_action(this, &session_, QStringLiteral("Error"),
                      QStringLiteral("Failed to create sales invoice: %1"),
                      [&] { year = year_of_date(); }) ||
        !year) {
        return;
    }
    const std::int64_t warehouse_id = warehouse_combo->currentData().toLongLong();
    bool stock_ok = true;
    if (!guard_action(this, &session_, QStringLiteral("Error"),
                      QStringLiteral("Failed to create sales invoice: %1"),
                      [&] { stock_ok = confirm_stock(warehouse_id); }) ||
        !stock_ok) {
        return;
    }

    NewSalesInvoice data;
    data.financial_year_id = *year;
    data.customer_id = *customer_id;
    data.warehouse_id = warehouse_id;
    data.invoice_date = from_qdate(invoice_date_edit->date());
    data.items = line_table->items();
    const QString po = po_ref_edit->text().trimmed();
    if (!po.isEmpty()) data.reference_number = po;
    place_of_supply_combo->settle();
    data.place_of_supply = place_of_supply();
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
