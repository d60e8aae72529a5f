// The receipt voucher a shop hands a customer who paid: who paid, how much in
// figures and words, how, and which invoices it settles.
#include "app/services/receipt_pdf.h"

#include <vector>

#include "app/services/document_fonts.h"
#include "app/services/document_pdf.h"
#include "app/services/pdf_layout.h"
#include "app/services/printed_ink.h"
#include "app/services/receipt_print_data.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

using namespace pdf::ink;

using pdf::Align;
using pdf::cell;
using pdf::Cell;
using pdf::FlowablePtr;
using pdf::paragraph;
using pdf::Run;
using pdf::spacer;
using pdf::Table;
using pdf::TableStyle;
using pdf::TextStyle;

// The printed documents' ink.

const TextStyle BIG{.size = 11, .leading = 14, .colour = INK, .bold = true};
const TextStyle RIGHT{.size = 8, .leading = 10, .colour = INK, .align = Align::RIGHT};

constexpr double PAD = 6;
constexpr double LEFT = 300, RIGHT_W = pdf::FRAME_WIDTH - LEFT;

QString text_or(const std::optional<QString>& value, const QString& fallback) {
    if (value && !value->trimmed().isEmpty()) return value->trimmed();
    return fallback;
}

// An amount without a symbol, in the Indian grouping with two decimals.
QString plain_amount(const Decimal& value) {
    QString s = format_currency(value, QString()).trimmed();
    if (s.startsWith(QStringLiteral("- "))) s.remove(1, 1);
    return s;
}

FlowablePtr label_value(const QString& name, const QString& value) {
    return paragraph({Run{name, true}, Run{QStringLiteral(" ") + value}}, NORMAL);
}

TableStyle block_style() {
    TableStyle s;
    s.inner_colour = DIVIDER;
    s.inner_horizontal = false;
    s.pad_left = s.pad_right = s.pad_top = s.pad_bottom = PAD;
    return s;
}

QString joined(std::initializer_list<std::optional<QString>> parts, const QString& separator) {
    QStringList out;
    for (const auto& p : parts) {
        const QString t = text_or(p, QString());
        if (!t.isEmpty()) out << t;
    }
    return out.join(separator);
}

Cell company_cell(const PrintedCompany& c) {
    Cell out;
    out.content.push_back(paragraph(c.name, BOLD));
    if (const QString trade = text_or(c.trade_name, QString()); !trade.isEmpty()) {
        out.content.push_back(
            paragraph({Run{QStringLiteral("(%1)").arg(trade), false, true}}, NORMAL));
    }
    const QString address = joined({joined({c.address_line1, c.address_line2}, QStringLiteral(" ")),
                                    c.city, joined({c.state, c.postal_code}, QStringLiteral(" "))},
                                   QStringLiteral(", "));
    if (!address.isEmpty()) out.content.push_back(paragraph(address, NORMAL));
    out.content.push_back(label_value(QStringLiteral("GSTIN/UIN:"),
                                      text_or(c.tax_identifier, QStringLiteral("N/A"))));
    out.content.push_back(
        label_value(QStringLiteral("Phone:"), text_or(c.phone, QStringLiteral("N/A"))));
    out.content.push_back(
        label_value(QStringLiteral("Email:"), text_or(c.email, QStringLiteral("N/A"))));
    return out;
}

std::unique_ptr<Table> two_cells(Cell a, Cell b) {
    auto t = std::make_unique<Table>(std::vector<double>{LEFT, RIGHT_W}, block_style());
    std::vector<Cell> row;
    row.push_back(std::move(a));
    row.push_back(std::move(b));
    t->add_row(std::move(row));
    return t;
}

std::unique_ptr<Table> settlements_table(const ReceiptPrintData& r, const QString& curr) {
    TableStyle style;
    style.inner_colour = DIVIDER;
    style.pad_left = style.pad_right = 4;
    style.pad_top = style.pad_bottom = 3;
    style.header_background = HEADER_SHADE;
    auto t = std::make_unique<Table>(std::vector<double>{40, 150, 110, 120, 127}, style);
    auto header = [&](const QString& text) { return cell(paragraph(text, HEADER)); };
    std::vector<Cell> head;
    head.push_back(header(QStringLiteral("S.No")));
    head.push_back(header(QStringLiteral("Invoice No")));
    head.push_back(header(QStringLiteral("Invoice Date")));
    head.push_back(header(QStringLiteral("Invoice Total (%1)").arg(curr)));
    head.push_back(header(QStringLiteral("Amount Settled (%1)").arg(curr)));
    t->add_row(std::move(head), true);
    int n = 0;
    for (const auto& s : r.settlements) {
        std::vector<Cell> row;
        row.push_back(cell(paragraph(QString::number(++n), HEADER)));
        row.push_back(cell(paragraph(s.invoice_number, NORMAL)));
        row.push_back(cell(paragraph(format_date(s.invoice_date), NORMAL)));
        row.push_back(cell(paragraph(plain_amount(s.invoice_total), NUMBER)));
        row.push_back(cell(paragraph(plain_amount(s.allocated_amount), NUMBER)));
        t->add_row(std::move(row));
    }
    if (r.unallocated_amount.sign() > 0) {
        std::vector<Cell> row;
        row.push_back(cell(paragraph(QString::number(++n), HEADER)));
        row.push_back(cell(paragraph(QStringLiteral("On account (no invoice)"), NORMAL)));
        row.push_back(cell(paragraph(QStringLiteral("-"), NORMAL)));
        row.push_back(cell(paragraph(QStringLiteral("-"), NUMBER)));
        row.push_back(cell(paragraph(plain_amount(r.unallocated_amount), NUMBER)));
        t->add_row(std::move(row));
    }
    std::vector<Cell> total;
    total.push_back(cell());
    total.push_back(cell(paragraph(QStringLiteral("Total"), BOLD)));
    total.push_back(cell());
    total.push_back(cell());
    total.push_back(cell(paragraph(plain_amount(r.amount), BOLD_NUMBER)));
    t->add_row(std::move(total));
    t->rule_above_last_row();
    return t;
}

}  // namespace

QByteArray render_receipt_pdf(const ReceiptPrintData& r, const DocumentFonts& fonts) {
    pdf::require_gui_application();
    const QString curr = fonts.column_currency();
    const QString sym = fonts.summary_symbol(r.company.currency_symbol);
    std::vector<FlowablePtr> story;
    story.push_back(paragraph(QStringLiteral("RECEIPT VOUCHER"), TITLE));
    story.push_back(paragraph(QStringLiteral("(Payment received with thanks)"), SUBTITLE));
    story.push_back(spacer(6));

    Cell details;
    details.content.push_back(label_value(QStringLiteral("Receipt No:"), r.receipt_number));
    details.content.push_back(label_value(QStringLiteral("Date:"), format_date(r.receipt_date)));
    details.content.push_back(label_value(QStringLiteral("Payment Mode:"), r.payment_method));
    if (r.bank) details.content.push_back(label_value(QStringLiteral("Bank:"), *r.bank));
    details.content.push_back(label_value(QStringLiteral("Reference:"),
                                          text_or(r.reference_number, QStringLiteral("-"))));
    story.push_back(two_cells(company_cell(r.company), std::move(details)));
    story.push_back(spacer(6));

    Cell from;
    from.content.push_back(paragraph(QStringLiteral("Received from"), BOLD));
    from.content.push_back(paragraph(r.customer.name.value_or(QStringLiteral("-")), BOLD));
    const QString address = text_or(r.customer.billing_address, QString());
    if (!address.isEmpty()) from.content.push_back(paragraph(address, NORMAL));
    from.content.push_back(label_value(
        QStringLiteral("GSTIN:"), text_or(r.customer.tax_number, QStringLiteral("Unregistered"))));
    from.content.push_back(
        label_value(QStringLiteral("Phone:"), text_or(r.customer.phone, QStringLiteral("-"))));
    Cell amount;
    amount.content.push_back(paragraph(QStringLiteral("Amount Received"), BOLD));
    amount.content.push_back(
        paragraph(QStringLiteral("%1 %2").arg(sym, plain_amount(r.amount)), BIG));
    amount.content.push_back(spacer(3));
    amount.content.push_back(paragraph({Run{QStringLiteral("In words: "), true},
                                        Run{amount_to_indian_words(r.amount), false, true}},
                                       NORMAL));
    story.push_back(two_cells(std::move(from), std::move(amount)));
    story.push_back(spacer(10));

    story.push_back(paragraph(QStringLiteral("Settled against"), BOLD));
    story.push_back(spacer(3));
    story.push_back(settlements_table(r, curr));
    story.push_back(spacer(36));
    story.push_back(paragraph(QStringLiteral("For %1").arg(r.company.name), RIGHT));
    story.push_back(spacer(28));
    story.push_back(paragraph(
        text_or(r.company.authorized_signatory, QStringLiteral("Authorised Signatory")), RIGHT));

    const QString title = QStringLiteral("Receipt %1").arg(r.receipt_number);
    return pdf::render_pdf(std::move(story), {title, title}, fonts.regular_family,
                           fonts.bold_family);
}

QString generate_receipt_pdf(Session& session, std::int64_t company_id, std::int64_t payment_id,
                             const QString& output_path) {
    pdf::require_gui_application();
    const DocumentFonts fonts = DocumentFontRegistry::current();
    const ReceiptPrintData data = load_receipt_print_data(session, company_id, payment_id);
    write_document_file(output_path, render_receipt_pdf(data, fonts));
    return output_path;
}

}  // namespace orv
