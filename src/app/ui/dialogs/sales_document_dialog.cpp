/*
 * An abstract base for sales documents. The constructor loads the company, its active customers
 * and the financial year's bounds. The protected build_* helpers create the shared widgets, which
 * each concrete dialog places in its own layout. finish() must run after those builders, because
 * it uses line_table, the line buttons, customer_combo and save_button. Choosing a customer
 * presets the inter-state box, the box forwards its state to the line table, and the table's
 * preview_changed signal refreshes the totals label through the subclass's money().
 */
#include "app/ui/dialogs/sales_document_dialog.h"

#include <map>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/company_service.h"
#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/sales_service.h"
#include "app/services/taxation_service.h"
#include "app/ui/access_control.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/dialogs/document_line_products.h"
#include "app/ui/ui_helpers.h"

namespace orv {

SalesDocumentDialog::SalesDocumentDialog(Session& session, std::int64_t company_id,
                                         std::int64_t financial_year_id,
                                         std::shared_ptr<const AccessControl> access,
                                         QWidget* parent)
    : QDialog(parent),
      session_(session),
      company_id_(company_id),
      financial_year_id_(financial_year_id),
      access_(std::move(access)) {
    CompanyService companies(session_);
    // company_ stays empty if the company is not found, and on_customer_changed then presets
    // nothing.
    company_ = companies.get_company(company_id_);
    customers_ = PartyService(session_).list_customers(company_id_);
    // Inactive parties and products stay in the books but are not offered for new documents.
    std::erase_if(customers_, [](const Customer& c) { return !c.is_active; });
    // If the year is not found, both bounds stay invalid and make_date_edit puts no range on the
    // dates.
    if (const auto fy = companies.get_financial_year(financial_year_id_)) {
        fy_start_ = to_qdate(fy->start_date);
        fy_end_ = to_qdate(fy->end_date);
    }
}

QWidget* SalesDocumentDialog::labelled(const QString& label, QWidget* field) {
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // A label with a buddy reads "&" as a shortcut mark.
    auto* caption = new QLabel(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")));
    caption->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; }"));
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    return box;
}

QDateEdit* SalesDocumentDialog::make_date_edit(const QDate& date, bool within_year) const {
    auto* edit = new QDateEdit();
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    // The services refuse a date outside the document's financial year.
    if (within_year && fy_start_.isValid() && fy_end_.isValid()) {
        edit->setDateRange(fy_start_, fy_end_);
    }
    edit->setDate(date);
    return edit;
}

QWidget* SalesDocumentDialog::build_customer_field(const QString& label) {
    customer_combo = new SearchableComboBox();
    customer_combo->set_item_model(
        party_item_model(customers_, &Customer::customer_code, customer_combo));
    customer_combo->lineEdit()->setPlaceholderText(QStringLiteral("Search name, code or phone..."));
    connect(customer_combo, &QComboBox::currentIndexChanged, this,
            &SalesDocumentDialog::on_customer_changed);
    return labelled(label, customer_combo);
}

void SalesDocumentDialog::build_interstate_check(const QString& text) {
    interstate_check = new QCheckBox(text);
    interstate_check->setToolTip(
        QStringLiteral("Ticked for a customer in another state (by state or GSTIN); IGST then "
                       "replaces CGST and SGST."));
    // The box may be built before the line table, hence the null check. build_lines then copies
    // the box's state when it creates the table.
    connect(interstate_check, &QCheckBox::toggled, this, [this](bool on) {
        if (line_table != nullptr) line_table->set_interstate(on);
    });
}

QWidget* SalesDocumentDialog::build_lines(const QString& caption, const QString& product_header) {
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* title = new QLabel(caption);
    title->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
    layout->addWidget(title);

    line_table = new DocumentLineTable(product_header);
    // A dialog that builds no inter-state box gets an intra-state table.
    line_table->set_interstate(interstate_check != nullptr && interstate_check->isChecked());
    line_table->set_products(load_line_products(session_, company_id_, LinePrice::SELLING));
    connect(line_table, &DocumentLineTable::preview_changed, this,
            &SalesDocumentDialog::update_preview);
    layout->addWidget(line_table, 1);

    // add_line_button and remove_line_button are handed to make_line_buttons here, and finish()
    // uses them for the Tab order afterwards.
    layout->addLayout(line_table->make_line_buttons(add_line_button, remove_line_button));
    // On a line of its own: large totals never push the buttons aside.
    preview_label = new QLabel();
    preview_label->setObjectName(QStringLiteral("previewTotal"));
    preview_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    preview_label->setWordWrap(true);
    preview_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(preview_label);
    return box;
}

QHBoxLayout* SalesDocumentDialog::build_buttons(const QString& save_text) {
    auto* row = new QHBoxLayout();
    row->addStretch();
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    cancel_button->setAutoDefault(false);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel_button);
    save_button = new QPushButton(save_text);
    save_button->setObjectName(QStringLiteral("primaryBtn"));
    save_button->setAutoDefault(false);
    save_button->setMinimumWidth(200);
    // The lambda calls the subclass's override of the pure virtual save().
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    row->addWidget(save_button);
    return row;
}

void SalesDocumentDialog::finish(QWidget* last_field_before_lines) {
    line_table->set_tab_neighbours(last_field_before_lines, add_line_button);
    QWidget::setTabOrder(add_line_button, remove_line_button);
    // One empty line is added first, so the preview shows totals before anything is typed.
    line_table->add_line();
    update_preview();
    customer_combo->setFocus(Qt::OtherFocusReason);
    install_dialog_keys(this, save_button);
}

void SalesDocumentDialog::on_customer_changed() {
    const auto id = customer_combo->current_id();
    // Nothing happens without a selection, a loaded company or an inter-state box. An id matching
    // no active customer also leaves the box as it is.
    if (!id || !company_ || interstate_check == nullptr) return;
    for (const auto& c : customers_) {
        if (c.id == *id) {
            // setChecked emits toggled when the state changes, and the slot above passes the new
            // state to the line table.
            interstate_check->setChecked(SalesService::is_interstate(*company_, c));
            return;
        }
    }
}

void SalesDocumentDialog::update_preview() {
    preview_label->setText(
        DocumentLineTable::totals_summary(line_table->preview().totals, QStringLiteral("Tax"),
                                          [this](const Decimal& amount) { return money(amount); }));
    // An empty error clears the tooltip, so a stale message does not outlive the problem.
    preview_label->setToolTip(line_table->preview().error);
}

bool SalesDocumentDialog::allowed(const char* permission) {
    // A null access allows every permission. Otherwise require decides, and it is given the dialog
    // as its parent.
    return access_ == nullptr || access_->require(this, QString::fromLatin1(permission));
}

std::optional<std::int64_t> SalesDocumentDialog::user_id() const {
    // Without access there is no user, so the id is none.
    if (access_ == nullptr) return std::nullopt;
    return access_->user().id;
}

void SalesDocumentDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Only a button the user has moved to answers Enter.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
        // Accepting the event keeps it from QDialog::keyPressEvent, which would otherwise press
        // the default button.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace orv
