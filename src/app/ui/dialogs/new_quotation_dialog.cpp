#include "app/ui/dialogs/new_quotation_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/numbering_service.h"
#include "app/services/sales_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/prompts.h"
#include "app/ui/theme/palette.h"
#include "app/ui/ui_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

std::optional<QString> trimmed_or_none(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

}  // namespace

NewQuotationDialog::NewQuotationDialog(Session& session, std::int64_t company_id,
                                       std::int64_t financial_year_id,
                                       std::shared_ptr<const AccessControl> access, QWidget* parent)
    : SalesDocumentDialog(session, company_id, financial_year_id, std::move(access), parent) {
    setWindowTitle(QStringLiteral("Generate New Quotation / Estimate"));
    setMinimumSize(860, 620);
    resize(900, 680);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);

    const QString number = NumberingService(session_).peek_next_number(
        company_id_, QStringLiteral("Quotation"), financial_year_id_);
    number_banner =
        new QLabel(QStringLiteral("📑 New Quotation (Estimated No: <b style=\"color: %2;\">%1</b>)")
                       .arg(number.toHtmlEscaped(), theme::color("highlight_text")));
    number_banner->setTextFormat(Qt::RichText);
    number_banner->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 600; }"));
    layout->addWidget(number_banner);

    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    top->addWidget(build_customer_field(QStringLiteral("Customer / Prospect *:")), 3);
    const QDate today = to_qdate(Clock::current()->today());
    quote_date_edit = make_date_edit(today);
    top->addWidget(labelled(QStringLiteral("Quote Date *:"), quote_date_edit), 2);
    valid_until_edit = new QDateEdit();
    valid_until_edit->setCalendarPopup(true);
    valid_until_edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    valid_until_edit->setMinimumDate(quote_date_edit->date());
    valid_until_edit->setDate(quote_date_edit->date().addDays(30));
    top->addWidget(labelled(QStringLiteral("Valid Until *:"), valid_until_edit), 2);
    connect(quote_date_edit, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        valid_until_edit->setMinimumDate(date);
        valid_until_edit->setDate(date.addDays(30));
    });
    status_combo = new QComboBox();
    status_combo->addItems({QStringLiteral("Draft"), QStringLiteral("Sent"),
                            QStringLiteral("Accepted"), QStringLiteral("Rejected")});
    top->addWidget(labelled(QStringLiteral("Initial Status:"), status_combo), 2);
    layout->addLayout(top);

    build_interstate_check(QStringLiteral("Inter-State Commercial Offer (IGST Applicable)"));
    layout->addWidget(interstate_check);

    layout->addWidget(build_lines(QStringLiteral("Quotation Line Items & Specifications:"),
                                  QStringLiteral("Product / Service *")),
                      1);

    auto* texts = new QHBoxLayout();
    texts->setSpacing(12);
    notes_edit = new QPlainTextEdit();
    notes_edit->setPlaceholderText(
        QStringLiteral("e.g. Turnkey implementation including 1-year warranty..."));
    notes_edit->setTabChangesFocus(true);
    notes_edit->setFixedHeight(72);
    texts->addWidget(labelled(QStringLiteral("Quotation Notes / Scope of Work:"), notes_edit), 1);
    terms_edit = new QPlainTextEdit(
        QStringLiteral("1. Payment 100% advance against PI. 2. Delivery within 7 working days."));
    terms_edit->setTabChangesFocus(true);
    terms_edit->setFixedHeight(72);
    texts->addWidget(labelled(QStringLiteral("Terms & Commercial Conditions:"), terms_edit), 1);
    layout->addLayout(texts);

    layout->addLayout(build_buttons(QStringLiteral("💾 Save && Generate Quotation")));
    save_button->setObjectName(QStringLiteral("quotationBtn"));

    QWidget::setTabOrder(customer_combo, quote_date_edit);
    QWidget::setTabOrder(quote_date_edit, valid_until_edit);
    QWidget::setTabOrder(valid_until_edit, status_combo);
    QWidget::setTabOrder(status_combo, interstate_check);
    finish(interstate_check);
    QWidget::setTabOrder(remove_line_button, notes_edit);
    QWidget::setTabOrder(notes_edit, terms_edit);
    QWidget::setTabOrder(terms_edit, cancel_button);
    QWidget::setTabOrder(cancel_button, save_button);
}

QString NewQuotationDialog::money(const Decimal& amount) const {
    return format_currency(amount);
}

void NewQuotationDialog::save() {
    line_table->settle_edits();
    customer_combo->settle();
    const auto customer_id = selected_customer_id();
    if (!customer_id) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Please select a Customer."));
        return;
    }
    NewQuotation data;
    data.items = line_table->items();
    if (data.items.empty()) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Please add at least one line item to the quotation."));
        return;
    }
    if (!allowed("sales.create")) return;
    data.financial_year_id = financial_year_id_;
    data.customer_id = *customer_id;
    data.quotation_date = from_qdate(quote_date_edit->date());
    data.valid_until = from_qdate(valid_until_edit->date());
    data.is_interstate = interstate_check->isChecked();
    data.status = status_combo->currentText();
    data.notes = trimmed_or_none(notes_edit->toPlainText());
    data.terms_conditions = trimmed_or_none(terms_edit->toPlainText());
    data.user_id = user_id();
    std::optional<Quotation> created;
    const bool ok = guard_action(
        this, &session_, QStringLiteral("Error Creating Quotation"), QStringLiteral("%1"), [&] {
            WriteUnit unit(session_);
            created = SalesService(session_).create_quotation(company_id_, data);
            unit.commit();
        });
    if (!ok) return;
    created_quotation_ = created;
    accept();
}

}  // namespace orv
