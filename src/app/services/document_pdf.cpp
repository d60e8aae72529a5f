// The GST tax invoice and the quotation as printed documents: bordered blocks
// stacked down an A4 page, continued on further pages when the items need them.
// Painted from the data alone; the reading is done before.
#include "app/services/document_pdf.h"

#include <functional>
#include <stdexcept>
#include <vector>

#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include "app/services/document_fonts.h"
#include "app/services/document_print_data.h"
#include "app/services/gst_state_codes.h"
#include "app/services/pdf_layout.h"
#include "app/services/place_of_supply.h"
#include "app/services/printed_ink.h"
#include "app/utils/formatters.h"

namespace orv {

std::optional<FittedImage> fit_document_image(const std::optional<QString>& path, double max_width,
                                              double max_height) {
    if (!path || path->trimmed().isEmpty() || !QFileInfo(*path).isFile()) return std::nullopt;
    QImageReader reader(*path);
    reader.setAutoTransform(true);  // a photo turned by its EXIF data keeps the turn
    QImage picture = reader.read();
    if (picture.isNull()) {
        // Some readers only decode at a requested size: one more try at the box's.
        QImageReader again(*path);
        again.setScaledSize(QSize(static_cast<int>(max_width), static_cast<int>(max_height)));
        picture = again.read();
        if (picture.isNull()) return std::nullopt;
        return FittedImage{picture, max_width, max_height};
    }
    const double w = picture.width();
    const double h = picture.height();
    if (w <= 0 || h <= 0) return FittedImage{picture, max_width, max_height};
    double width = max_width;
    double height = max_width * h / w;
    if (height > max_height) {
        height = max_height;
        width = max_height * w / h;
    }
    return FittedImage{picture, width, height};
}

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
using pdf::VAlign;

const QColor GRID(0xcb, 0xd5, 0xe1);
const QColor TAX_HEADER_SHADE(0xf1, 0xf5, 0xf9);

const TextStyle CENTRED{.size = 8,
                        .leading = 10,
                        .colour = INK,
                        .align = Align::CENTRE,
                        .bold = true,
                        .shrink_to_fit = true};
// Figures in the item and tax tables: their column widens for them, and what
// still does not fit wraps at the same size.
const TextStyle KEPT_NUMBER{
    .size = 8, .leading = 10, .colour = TEXT, .align = Align::RIGHT, .keep_size = true};
const TextStyle KEPT_BOLD_NUMBER{.size = 8,
                                 .leading = 10,
                                 .colour = INK,
                                 .align = Align::RIGHT,
                                 .bold = true,
                                 .keep_size = true};
const TextStyle RATE{.size = 8, .leading = 10, .colour = TEXT, .align = Align::CENTRE};
const TextStyle SIGNATURE{.size = 8, .leading = 10, .colour = INK, .align = Align::RIGHT};
const TextStyle SMALL{.size = 7, .leading = 9, .colour = TEXT};
const TextStyle SMALL_RIGHT{.size = 7, .leading = 9, .colour = TEXT, .align = Align::RIGHT};

// Boxes of the company's pictures, in points.
constexpr double LOGO_W = 60, LOGO_H = 55;
constexpr double STAMP_W = 52, STAMP_H = 52;
constexpr double SIGNATURE_W = 75, SIGNATURE_H = 35;

constexpr double HALF_LEFT = 280, HALF_RIGHT = 267;
constexpr double SUMMARY_LEFT = 330, SUMMARY_RIGHT = 217;
constexpr double BLOCK_PAD = 6;    // inside the blocks, and at the sides of the summary
constexpr double SUMMARY_PAD = 5;  // above and below in the summary
constexpr int MIN_ITEM_ROWS = 4;

QString text_or(const std::optional<QString>& value, const QString& fallback) {
    if (value && !value->trimmed().isEmpty()) return value->trimmed();
    return fallback;
}

bool has_text(const std::optional<QString>& value) {
    return value && !value->trimmed().isEmpty();
}

// An amount without a symbol, in the Indian grouping with two decimals.
QString plain_amount(const Decimal& value) {
    QString s = format_currency(value, QString()).trimmed();
    if (s.startsWith(QStringLiteral("- "))) s.remove(1, 1);
    return s;
}

// A state as printed on a tax invoice: "Maharashtra (27)", with its GST
// state code when the name is known.
QString state_with_code(const QString& state) {
    const auto code = gst_state_code_for_name(state);
    return code ? QStringLiteral("%1 (%2)").arg(state, *code) : state;
}

// A rate without trailing zeros: "18%", "2.5%", "0.25%".
QString percent_text(const Decimal& percent) {
    QString s = percent.quantize(3).to_qstring();
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    return s + QStringLiteral("%");
}

// Between a label and its value where several pairs share a line: a line
// breaks between the pairs, never inside one.
const QString PAIR_SPACE(QChar::Nbsp);

Run label(const QString& text) {
    return Run{text, true};
}

FlowablePtr label_value(const QString& name, const QString& value,
                        const TextStyle& style = NORMAL) {
    return paragraph({label(name), Run{QStringLiteral(" ") + value}}, style);
}

TableStyle block_style(double pad) {
    TableStyle s;
    s.inner_colour = DIVIDER;
    s.inner_horizontal = false;
    s.pad_left = s.pad_right = s.pad_top = s.pad_bottom = pad;
    return s;
}

// A table without lines or padding, for arranging things inside a cell.
TableStyle plain_style(Align align = Align::LEFT) {
    TableStyle s;
    s.outer = false;
    s.inner_vertical = s.inner_horizontal = false;
    s.align = align;
    return s;
}

std::vector<FlowablePtr> title_block(const QString& title, const QString& subtitle) {
    std::vector<FlowablePtr> out;
    out.push_back(paragraph(title, TITLE));
    out.push_back(paragraph(subtitle, SUBTITLE));
    out.push_back(spacer(6));
    return out;
}

// Address parts joined as "line 1 line 2, city, state postal code", leaving
// out the parts that are empty together with their separators.
QString company_address(const PrintedCompany& c) {
    auto part = [](const std::optional<QString>& v) { return text_or(v, QString()); };
    QStringList street;
    for (const auto& s : {part(c.address_line1), part(c.address_line2)}) {
        if (!s.isEmpty()) street << s;
    }
    QStringList region;
    for (const auto& s : {part(c.state), part(c.postal_code)}) {
        if (!s.isEmpty()) region << s;
    }
    QStringList groups;
    for (const auto& s :
         {street.join(QLatin1Char(' ')), part(c.city), region.join(QLatin1Char(' '))}) {
        if (!s.isEmpty()) groups << s;
    }
    return groups.join(QStringLiteral(", "));
}

Cell company_cell(const PrintedCompany& company) {
    Cell text;
    text.content.push_back(paragraph(company.name, BOLD));
    if (has_text(company.trade_name)) {
        text.content.push_back(paragraph(
            {Run{QStringLiteral("(%1)").arg(company.trade_name->trimmed()), false, true}}, NORMAL));
    }
    const QString address = company_address(company);
    if (!address.isEmpty()) text.content.push_back(paragraph(address, NORMAL));
    text.content.push_back(paragraph(
        {label(QStringLiteral("GSTIN/UIN:")),
         Run{PAIR_SPACE + text_or(company.tax_identifier, "N/A")}, Run{QStringLiteral("    ")},
         label(QStringLiteral("State:")),
         Run{PAIR_SPACE + (has_text(company.state) ? state_with_code(company.state->trimmed())
                                                   : QStringLiteral("N/A"))}},
        NORMAL));
    text.content.push_back(
        paragraph({label(QStringLiteral("Phone:")), Run{PAIR_SPACE + text_or(company.phone, "N/A")},
                   Run{QStringLiteral("    ")}, label(QStringLiteral("Email:")),
                   Run{PAIR_SPACE + text_or(company.email, "N/A")}},
                  NORMAL));
    const auto logo = fit_document_image(company.logo_path, LOGO_W, LOGO_H);
    if (!logo) return text;
    // The logo's column and the text's fill the cell between its paddings.
    constexpr double logo_column = 65;
    auto beside = std::make_unique<Table>(
        std::vector<double>{logo_column, HALF_LEFT - 2 * BLOCK_PAD - logo_column}, plain_style());
    Cell picture = cell(pdf::image(logo->image, logo->width, logo->height, Align::CENTRE));
    picture.valign = VAlign::MIDDLE;
    std::vector<Cell> row;
    row.push_back(std::move(picture));
    row.push_back(std::move(text));
    beside->add_row(std::move(row));
    return cell(std::move(beside));
}

struct Buyer {
    QString name;
    QString billing;
    QString shipping;
    QString gstin;
    QString state;
    QString phone;
    std::optional<QString> raw_state;
};

// The customer as printed; one that can no longer be found prints as dashes.
Buyer buyer_texts(const PrintedBuyer& c) {
    Buyer b;
    b.name = c.name.value_or(QStringLiteral("-"));
    b.billing = text_or(c.billing_address, text_or(c.shipping_address, QStringLiteral("-")));
    b.shipping = text_or(c.shipping_address, text_or(c.billing_address, QStringLiteral("-")));
    b.gstin = text_or(c.tax_number, QStringLiteral("Unregistered"));
    b.state = has_text(c.state) ? state_with_code(c.state->trimmed()) : QStringLiteral("-");
    b.phone = text_or(c.phone, QStringLiteral("-"));
    if (has_text(c.state)) b.raw_state = c.state->trimmed();
    return b;
}

QString place_of_supply(const Buyer& buyer, const PrintedCompany& company) {
    if (buyer.raw_state) return state_with_code(*buyer.raw_state);
    if (has_text(company.state)) return state_with_code(company.state->trimmed());
    return QStringLiteral("Intra-State");
}

void add_buyer_lines(Cell& c, const QString& heading, const Buyer& b, const QString& address,
                     bool with_phone) {
    c.content.push_back(paragraph(heading, BOLD));
    c.content.push_back(paragraph(b.name, BOLD));
    c.content.push_back(paragraph(address, NORMAL));
    c.content.push_back(label_value(QStringLiteral("GSTIN/UIN:"), b.gstin));
    std::vector<Run> state{label(QStringLiteral("State:")), Run{PAIR_SPACE + b.state}};
    if (with_phone) {
        state.push_back(Run{QStringLiteral(" | ")});
        state.push_back(label(QStringLiteral("Phone:")));
        state.push_back(Run{PAIR_SPACE + b.phone});
    }
    c.content.push_back(paragraph(std::move(state), NORMAL));
}

struct PrintLine {
    QString name;
    QString description;
    QString hsn;
    QString gst_rate;
    QString quantity;
    QString rate;
    QString unit;
    QString discount;
    QString taxable;
    QString amount;
};

QString discount_text(const Decimal& percent) {
    if (percent.is_zero()) return QStringLiteral("-");
    return percent.quantize(1).to_qstring() + QStringLiteral("%");
}

PrintLine line_texts(const PrintedLine& l) {
    PrintLine line;
    line.name = l.product_name.value_or(QStringLiteral("Item"));
    line.description = text_or(l.description, QString());
    // A line without a description of its own stores the product's name there.
    if (line.description.compare(line.name.trimmed(), Qt::CaseInsensitive) == 0) {
        line.description.clear();
    }
    line.gst_rate = percent_text(l.tax_rate_percent);
    if (!l.cess_percent.is_zero()) {
        line.gst_rate +=
            QStringLiteral(" + ") + percent_text(l.cess_percent) + QStringLiteral(" Cess");
    }
    line.quantity = format_quantity(l.quantity);
    line.rate = plain_amount(l.unit_price);
    line.unit = text_or(l.unit_symbol, QStringLiteral("PCS"));
    line.discount = discount_text(l.discount_percent);
    line.hsn = text_or(l.hsn_code, QStringLiteral("-"));
    line.taxable = plain_amount(l.taxable_amount);
    line.amount = plain_amount(l.total_amount);
    return line;
}

std::vector<PrintLine> line_texts(const std::vector<PrintedLine>& lines) {
    std::vector<PrintLine> out;
    out.reserve(lines.size());
    for (const auto& l : lines) out.push_back(line_texts(l));
    return out;
}

std::unique_ptr<Table> item_table(const std::vector<PrintLine>& lines, const QString& currency,
                                  const QString& taxable_header, const QString& total_label,
                                  const QString& taxable_total, const QString& grand_total) {
    TableStyle style;
    style.inner_colour = GRID;
    style.pad_left = style.pad_right = style.pad_top = style.pad_bottom = 4;
    style.header_background = HEADER_SHADE;
    auto table = std::make_unique<Table>(
        std::vector<double>{22, 164, 44, 36, 44, 50, 26, 34, 62, 65}, style);
    // Quantity, rate and amounts take the width they need from the description.
    table->fit_columns({4, 5, 8, 9}, 1, 90);

    std::vector<Cell> header;
    for (const QString& h :
         {QStringLiteral("Sl\nNo"), QStringLiteral("Description of Goods & Services"),
          QStringLiteral("HSN/SAC"), QStringLiteral("GST Rate"), QStringLiteral("Quantity"),
          QStringLiteral("Rate (%1)").arg(currency), QStringLiteral("per"),
          QStringLiteral("Disc %"), taxable_header, QStringLiteral("Amount (%1)").arg(currency)}) {
        header.push_back(cell(paragraph(h, HEADER)));
    }
    table->add_row(std::move(header), true);

    int serial = 0;
    for (const auto& l : lines) {
        std::vector<Cell> row;
        row.push_back(cell(paragraph(QString::number(++serial), CENTRED)));
        Cell description = cell(paragraph(l.name, BOLD));
        if (!l.description.isEmpty())
            description.content.push_back(paragraph(l.description, NORMAL));
        row.push_back(std::move(description));
        row.push_back(cell(paragraph(l.hsn, CENTRED)));
        row.push_back(cell(paragraph(l.gst_rate, RATE)));
        row.push_back(cell(paragraph(l.quantity, KEPT_NUMBER)));
        row.push_back(cell(paragraph(l.rate, KEPT_NUMBER)));
        row.push_back(cell(paragraph(l.unit, CENTRED)));
        row.push_back(cell(paragraph(l.discount, CENTRED)));
        row.push_back(cell(paragraph(l.taxable, KEPT_NUMBER)));
        row.push_back(cell(paragraph(l.amount, KEPT_NUMBER)));
        table->add_row(std::move(row));
    }
    for (auto n = lines.size(); n < MIN_ITEM_ROWS; ++n) {
        std::vector<Cell> row;
        row.push_back(cell(spacer(10)));
        table->add_row(std::move(row));
    }
    std::vector<Cell> total(10);
    total[1] = cell(paragraph(total_label, BOLD));
    total[8] = cell(paragraph(taxable_total, KEPT_BOLD_NUMBER));
    total[9] = cell(paragraph(grand_total, KEPT_BOLD_NUMBER));
    table->add_row(std::move(total));
    table->rule_above_last_row();
    return table;
}

// Label and amount columns for the right-hand cell of the summary block.
std::unique_ptr<Table> totals_table(const std::vector<std::pair<QString, QString>>& rows,
                                    std::size_t bold_row) {
    TableStyle style = plain_style();
    style.pad_top = style.pad_bottom = 1;
    // Room for the longest label in bold; amounts of crores still fit beside it.
    auto table = std::make_unique<Table>(
        std::vector<double>{120, SUMMARY_RIGHT - 2 * BLOCK_PAD - 120}, style);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool bold = i == bold_row;
        std::vector<Cell> row;
        row.push_back(cell(paragraph(rows[i].first, bold ? BOLD : NORMAL)));
        row.push_back(cell(paragraph(rows[i].second, bold ? BOLD_NUMBER : NUMBER)));
        table->add_row(std::move(row));
    }
    return table;
}

// "for {company}", the stamp and signature (or room to sign), "Authorised Signatory".
Cell signature_cell(const PrintedCompany& company) {
    Cell c;
    c.content.push_back(paragraph({Run{QStringLiteral("for ") + company.name, true}}, SIGNATURE));
    c.content.push_back(spacer(4));
    const auto stamp = fit_document_image(company.stamp_path, STAMP_W, STAMP_H);
    const auto signature = fit_document_image(company.signature_path, SIGNATURE_W, SIGNATURE_H);
    if (stamp || signature) {
        std::vector<double> widths;
        std::vector<Cell> row;
        for (const auto& [picture, column] :
             {std::pair{&stamp, 60.0}, std::pair{&signature, 80.0}}) {
            if (!*picture) continue;
            widths.push_back(column);
            Cell pc = cell(pdf::image((*picture)->image, (*picture)->width, (*picture)->height,
                                      Align::CENTRE));
            pc.valign = VAlign::MIDDLE;
            row.push_back(std::move(pc));
        }
        TableStyle style = plain_style(Align::RIGHT);
        style.valign = VAlign::MIDDLE;
        auto pictures = std::make_unique<Table>(widths, style);
        pictures->add_row(std::move(row));
        c.content.push_back(std::move(pictures));
        c.content.push_back(spacer(4));
    } else {
        c.content.push_back(spacer(28));
    }
    c.content.push_back(paragraph({Run{QStringLiteral("Authorised Signatory"), true}}, SIGNATURE));
    if (has_text(company.authorized_signatory)) {
        TextStyle name = SMALL_RIGHT;
        name.colour = MUTED;
        c.content.push_back(
            paragraph(QStringLiteral("(%1)").arg(company.authorized_signatory->trimmed()), name));
    }
    return c;
}

std::unique_ptr<Table> closing_block(const QString& heading, const QString& text,
                                     const PrintedCompany& company) {
    TableStyle style = block_style(BLOCK_PAD);
    style.inner_vertical = false;
    auto table = std::make_unique<Table>(std::vector<double>{SUMMARY_LEFT, SUMMARY_RIGHT}, style);
    std::vector<Cell> row;
    row.push_back(cell(paragraph(heading, BOLD), paragraph(text, NORMAL)));
    row.push_back(signature_cell(company));
    table->add_row(std::move(row));
    return table;
}

std::unique_ptr<Table> two_cell_block(double left, double right, const TableStyle& style, Cell a,
                                      Cell b) {
    auto table = std::make_unique<Table>(std::vector<double>{left, right}, style);
    std::vector<Cell> row;
    row.push_back(std::move(a));
    row.push_back(std::move(b));
    table->add_row(std::move(row));
    return table;
}

// Amount in words and more on the left, the totals on the right.
std::unique_ptr<Table> summary_block(Cell words, Cell totals) {
    TableStyle style = block_style(SUMMARY_PAD);
    style.pad_left = style.pad_right = BLOCK_PAD;
    return two_cell_block(SUMMARY_LEFT, SUMMARY_RIGHT, style, std::move(words), std::move(totals));
}

struct BankLines {
    QString bank = QStringLiteral("-");
    QString account = QStringLiteral("-");
    QString branch_ifsc = QStringLiteral("-");
};

// The bank account's lines, or dashes without one.
BankLines bank_lines(const std::optional<PrintedBank>& account) {
    BankLines lines;
    if (!account) return lines;
    lines.bank = text_or(account->bank_name, QStringLiteral("-"));
    lines.account = text_or(account->account_number, QStringLiteral("-"));
    QStringList where;
    if (has_text(account->branch)) where << account->branch->trimmed();
    if (has_text(account->ifsc_swift_code)) where << account->ifsc_swift_code->trimmed();
    if (!where.isEmpty()) lines.branch_ifsc = where.join(QStringLiteral(" & "));
    return lines;
}

// One row per HSN/SAC code and rate: the taxable value and each tax's rate
// and amount, then the invoice's totals. Within a state the tax is CGST and
// SGST, between states IGST; cess, when charged, has columns of its own.
std::unique_ptr<Table> tax_summary_table(const DocumentPrintData& invoice, const QString& curr) {
    const PrintedTotals& sum = invoice.totals;
    const std::vector<PrintedTaxRow> rows = tax_summary_rows(invoice.lines);
    bool split_tax =
        !invoice.is_interstate || !sum.cgst_amount.is_zero() || !sum.sgst_amount.is_zero();
    const bool igst = invoice.is_interstate || !sum.igst_amount.is_zero();
    bool cess = !sum.cess_amount.is_zero();
    for (const auto& r : rows) {
        split_tax = split_tax || !r.cgst_amount.is_zero() || !r.sgst_amount.is_zero();
        cess = cess || !r.cess_amount.is_zero();
    }

    struct Column {
        QString heading;
        bool rate;  // a rate column: narrow
        std::function<QString(const PrintedTaxRow&)> value;
        QString total;
    };
    const auto amount = [](const Decimal& d) { return plain_amount(d); };
    std::vector<Column> columns;
    columns.push_back({QStringLiteral("HSN/SAC"), false,
                       [](const PrintedTaxRow& r) { return r.hsn_code; }, QStringLiteral("Total")});
    columns.push_back({QStringLiteral("Taxable Value (%1)").arg(curr), false,
                       [=](const PrintedTaxRow& r) { return amount(r.taxable_amount); },
                       amount(sum.taxable_amount)});
    auto add_tax = [&](const QString& name, Decimal PrintedTaxRow::*percent,
                       Decimal PrintedTaxRow::*value, const Decimal& total) {
        columns.push_back({name + QStringLiteral(" Rate"), true,
                           [percent](const PrintedTaxRow& r) { return percent_text(r.*percent); },
                           QString()});
        columns.push_back({QStringLiteral("%1 Amount (%2)").arg(name, curr), false,
                           [=](const PrintedTaxRow& r) { return amount(r.*value); },
                           amount(total)});
    };
    if (split_tax) {
        add_tax(QStringLiteral("CGST"), &PrintedTaxRow::cgst_percent, &PrintedTaxRow::cgst_amount,
                sum.cgst_amount);
        add_tax(QStringLiteral("SGST"), &PrintedTaxRow::sgst_percent, &PrintedTaxRow::sgst_amount,
                sum.sgst_amount);
    }
    if (igst) {
        add_tax(QStringLiteral("IGST"), &PrintedTaxRow::igst_percent, &PrintedTaxRow::igst_amount,
                sum.igst_amount);
    }
    if (cess) {
        add_tax(QStringLiteral("Cess"), &PrintedTaxRow::cess_percent, &PrintedTaxRow::cess_amount,
                sum.cess_amount);
    }
    columns.push_back({QStringLiteral("Total Tax (%1)").arg(curr), false,
                       [=](const PrintedTaxRow& r) { return amount(r.total_tax()); },
                       amount(sum.total_tax)});

    // Rates get a narrow column; the amounts share what is left.
    constexpr double hsn_width = 58, rate_width = 40;
    std::size_t rate_columns = 0;
    for (const auto& c : columns) rate_columns += c.rate ? 1 : 0;
    const double amount_width = (pdf::FRAME_WIDTH - hsn_width - rate_width * rate_columns) /
                                static_cast<double>(columns.size() - 1 - rate_columns);
    std::vector<double> widths{hsn_width};
    std::vector<std::size_t> amounts;
    for (std::size_t i = 1; i < columns.size(); ++i) {
        widths.push_back(columns[i].rate ? rate_width : amount_width);
        if (!columns[i].rate) amounts.push_back(i);
    }

    TableStyle style;
    style.inner_colour = GRID;
    style.pad_left = style.pad_right = 4;
    style.pad_top = style.pad_bottom = 3;
    style.valign = VAlign::MIDDLE;
    style.header_background = TAX_HEADER_SHADE;
    auto table = std::make_unique<Table>(widths, style);
    // The first amount to widen is the taxable value; the HSN column gives way.
    table->fit_columns(amounts, 0, 44);

    std::vector<Cell> header;
    for (const auto& c : columns) header.push_back(cell(paragraph(c.heading, HEADER)));
    table->add_row(std::move(header), true);
    for (const auto& r : rows) {
        std::vector<Cell> row;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const TextStyle& st = i == 0 ? CENTRED : columns[i].rate ? RATE : KEPT_NUMBER;
            row.push_back(cell(paragraph(columns[i].value(r), st)));
        }
        table->add_row(std::move(row));
    }
    std::vector<Cell> totals;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TextStyle& st = i == 0 ? CENTRED : KEPT_BOLD_NUMBER;
        totals.push_back(cell(paragraph(columns[i].total, st)));
    }
    table->add_row(std::move(totals));
    table->rule_above_last_row();
    return table;
}

// The closing block under the story, and the pages. The title names the PDF
// and, on documents of several pages, every page's foot.
struct Document {
    std::vector<FlowablePtr> story;
    pdf::PageSetup setup;
};

Document finish_document(std::vector<FlowablePtr> story, const QString& title,
                         const QString& heading, const QString& text,
                         const PrintedCompany& company) {
    story.push_back(closing_block(heading, text, company));
    return {std::move(story), {title, title, QStringLiteral("%1 (Continued)").arg(title)}};
}

Document build_invoice(const DocumentPrintData& invoice, const DocumentFonts& fonts) {
    const PrintedCompany& company = invoice.company;
    const PrintedTotals& sum = invoice.totals;
    const QString curr = fonts.column_currency();
    const QString sym = fonts.summary_symbol(company.currency_symbol);
    const Buyer buyer = buyer_texts(invoice.buyer);

    // No tax charged (exempt supplies, or a seller outside GST): a bill of
    // supply, never a tax invoice.
    const bool bill_of_supply = sum.total_tax.is_zero();
    std::vector<FlowablePtr> story =
        bill_of_supply
            ? title_block(QStringLiteral("BILL OF SUPPLY"),
                          QStringLiteral("(Issued Under Section 31(3)(c) of the CGST Act, 2017)"))
            : title_block(
                  QStringLiteral("TAX INVOICE"),
                  QStringLiteral("(Issued Under Section 31 of the CGST / SGST / IGST Act, 2017)"));

    Cell details;
    details.content.push_back(label_value(QStringLiteral("Invoice No:"), invoice.number));
    details.content.push_back(label_value(QStringLiteral("Dated:"), format_date(invoice.date)));
    details.content.push_back(label_value(QStringLiteral("e-Way Bill No:"), QStringLiteral("-")));
    details.content.push_back(label_value(QStringLiteral("Buyer's Order No:"),
                                          text_or(invoice.reference_number, QStringLiteral("-"))));
    if (has_text(invoice.quotation_number)) {
        details.content.push_back(
            label_value(QStringLiteral("Quotation No:"), invoice.quotation_number->trimmed()));
    }
    details.content.push_back(
        label_value(QStringLiteral("Terms of Payment:"),
                    QStringLiteral("Due on ") + format_date(invoice.due_date)));
    // The invoice's own place of supply, as its tax was charged; an invoice
    // without one prints the buyer's state as before.
    details.content.push_back(label_value(QStringLiteral("Place of Supply:"),
                                          invoice.place_of_supply
                                              ? place_of_supply_text(*invoice.place_of_supply)
                                              : place_of_supply(buyer, company)));
    details.content.push_back(label_value(QStringLiteral("Reverse charge:"), QStringLiteral("No")));
    story.push_back(two_cell_block(HALF_LEFT, HALF_RIGHT, block_style(BLOCK_PAD),
                                   company_cell(company), std::move(details)));

    Cell bill_to;
    add_buyer_lines(bill_to, QStringLiteral("Buyer (Bill To):"), buyer, buyer.billing, true);
    Cell ship_to;
    add_buyer_lines(ship_to, QStringLiteral("Consignee (Ship To):"), buyer, buyer.shipping, false);
    story.push_back(two_cell_block(HALF_LEFT, HALF_RIGHT, block_style(BLOCK_PAD),
                                   std::move(bill_to), std::move(ship_to)));

    story.push_back(item_table(line_texts(invoice.lines), curr,
                               QStringLiteral("Taxable Value (%1)").arg(curr),
                               QStringLiteral("Total Taxable Turnover"),
                               plain_amount(sum.taxable_amount), plain_amount(sum.total_amount)));

    // A bill of supply charges no tax: it has nothing to summarise.
    if (!bill_of_supply) story.push_back(tax_summary_table(invoice, curr));

    const BankLines bank = bank_lines(invoice.bank);
    Cell words =
        cell(paragraph(QStringLiteral("Invoice Amount in Words:"), BOLD),
             paragraph({Run{amount_to_indian_words(sum.total_amount), false, true}}, NORMAL),
             spacer(10), paragraph(QStringLiteral("Company's Bank Details:"), BOLD),
             paragraph({Run{QStringLiteral("Bank Name: ")}, label(bank.bank)}, NORMAL),
             paragraph({Run{QStringLiteral("A/c No.: ")}, label(bank.account)}, NORMAL),
             paragraph({Run{QStringLiteral("Branch & IFSC: ")}, label(bank.branch_ifsc)}, NORMAL));
    std::vector<std::pair<QString, QString>> total_rows{
        {QStringLiteral("Subtotal:"), format_currency(sum.taxable_amount, sym)}};
    if (!bill_of_supply) {
        total_rows.emplace_back(QStringLiteral("Total Tax:"), format_currency(sum.total_tax, sym));
    }
    total_rows.emplace_back(QStringLiteral("Round Off:"), format_currency(sum.round_off, sym));
    total_rows.emplace_back(QStringLiteral("Total Invoice Value:"),
                            format_currency(sum.total_amount, sym));
    Cell totals = cell(spacer(10), totals_table(total_rows, total_rows.size() - 1), spacer(10),
                       paragraph(QStringLiteral("E. & O.E."), SMALL_RIGHT));
    story.push_back(summary_block(std::move(words), std::move(totals)));

    return finish_document(
        std::move(story),
        (bill_of_supply ? QStringLiteral("Bill of Supply %1") : QStringLiteral("Tax Invoice %1"))
            .arg(invoice.number),
        QStringLiteral("Declaration:"),
        QStringLiteral(
            "We declare that this invoice shows the actual price of the goods / services "
            "described and that all particulars are true and correct."),
        company);
}

Document build_quotation(const DocumentPrintData& quotation, const DocumentFonts& fonts) {
    const PrintedCompany& company = quotation.company;
    const PrintedTotals& sum = quotation.totals;
    const QString curr = fonts.column_currency();
    const QString sym = fonts.summary_symbol(company.currency_symbol);
    const Buyer buyer = buyer_texts(quotation.buyer);

    std::vector<FlowablePtr> story =
        title_block(QStringLiteral("QUOTATION / ESTIMATE"),
                    QStringLiteral("(Commercial Offer & Proforma Price Estimate)"));

    Cell details;
    details.content.push_back(label_value(QStringLiteral("Quotation No:"), quotation.number));
    details.content.push_back(label_value(QStringLiteral("Dated:"), format_date(quotation.date)));
    details.content.push_back(
        label_value(QStringLiteral("Valid Until:"), quotation.valid_until
                                                        ? format_date(*quotation.valid_until)
                                                        : QStringLiteral("30 Days from Date")));
    details.content.push_back(paragraph(
        {label(QStringLiteral("Status:")), label(QStringLiteral(" ") + quotation.status)}, NORMAL));
    details.content.push_back(
        label_value(QStringLiteral("Place of Supply:"), place_of_supply(buyer, company)));
    story.push_back(two_cell_block(HALF_LEFT, HALF_RIGHT, block_style(BLOCK_PAD),
                                   company_cell(company), std::move(details)));

    TableStyle party_style = block_style(BLOCK_PAD);
    party_style.inner_vertical = false;
    auto party = std::make_unique<Table>(std::vector<double>{pdf::FRAME_WIDTH}, party_style);
    Cell prepared_for;
    add_buyer_lines(prepared_for, QStringLiteral("Quote Prepared For:"), buyer, buyer.billing,
                    true);
    std::vector<Cell> party_row;
    party_row.push_back(std::move(prepared_for));
    party->add_row(std::move(party_row));
    story.push_back(std::move(party));

    story.push_back(item_table(line_texts(quotation.lines), curr,
                               QStringLiteral("Taxable (%1)").arg(curr),
                               QStringLiteral("Total Estimated Value"),
                               plain_amount(sum.taxable_amount), plain_amount(sum.total_amount)));

    Cell words =
        cell(paragraph(QStringLiteral("Quotation Amount in Words:"), BOLD),
             paragraph({Run{amount_to_indian_words(sum.total_amount), false, true}}, NORMAL),
             spacer(10), paragraph(QStringLiteral("Terms & Conditions:"), BOLD));
    if (has_text(quotation.terms_conditions)) {
        words.content.push_back(paragraph(quotation.terms_conditions->trimmed(), SMALL));
    } else {
        for (const char* line :
             {"1. Payment terms: 100% against invoice.",
              "2. Goods once sold will not be taken back.", "3. Offer valid for 30 days."}) {
            words.content.push_back(paragraph(QString::fromUtf8(line), SMALL));
        }
    }
    // A round-off that shows in paise is a row of its own.
    std::vector<std::pair<QString, QString>> rows{
        {QStringLiteral("Subtotal (Taxable):"), format_currency(sum.taxable_amount, sym)},
        {QStringLiteral("Total Tax:"), format_currency(sum.total_tax, sym)}};
    if (!sum.round_off.quantize(2).is_zero()) {
        rows.emplace_back(QStringLiteral("Round Off:"), format_currency(sum.round_off, sym));
    }
    rows.emplace_back(QStringLiteral("Total Quotation Amount:"),
                      format_currency(sum.total_amount, sym));
    Cell totals =
        cell(spacer(10), totals_table(rows, rows.size() - 1), spacer(10),
             paragraph(QStringLiteral("This is a quotation and not a demand for payment."),
                       SMALL_RIGHT));
    story.push_back(summary_block(std::move(words), std::move(totals)));

    return finish_document(
        std::move(story), QStringLiteral("Quotation %1").arg(quotation.number),
        QStringLiteral("Company Acceptance & Authorization:"),
        QStringLiteral("We look forward to your valuable order and assure you of our best quality "
                       "services at all times."),
        company);
}

}  // namespace

namespace {

Document build_document(const DocumentPrintData& data, const DocumentFonts& fonts) {
    pdf::require_gui_application();
    return data.kind == PrintedDocumentKind::QUOTATION ? build_quotation(data, fonts)
                                                       : build_invoice(data, fonts);
}

}  // namespace

QByteArray render_document_pdf(const DocumentPrintData& data, const DocumentFonts& fonts) {
    Document d = build_document(data, fonts);
    return pdf::render_pdf(std::move(d.story), d.setup, fonts.regular_family, fonts.bold_family);
}

bool print_document(const DocumentPrintData& data, const DocumentFonts& fonts,
                    QPagedPaintDevice& device) {
    Document d = build_document(data, fonts);
    return pdf::paint_pages(std::move(d.story), d.setup, fonts.regular_family, fonts.bold_family,
                            device);
}

void write_document_file(const QString& path, const QByteArray& bytes) {
    if (path.trimmed().isEmpty())
        throw std::runtime_error("No file name was given for the document.");
    // Written beside the target and renamed over it at the end, so a failure
    // never leaves a half-written document behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(
            QStringLiteral("Could not write %1: %2").arg(path, file.errorString()).toStdString());
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(
            QStringLiteral("Could not write %1: %2").arg(path, file.errorString()).toStdString());
    }
}

}  // namespace orv
