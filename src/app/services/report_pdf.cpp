/*
 * Lays out a PrintedReport as an A4 PDF using the pdf layout helpers: a centred heading block,
 * then either one table or the empty text, then the notes. The footer names the company, the
 * report and the period. report_table turns the columns' shares into widths and each ReportLine
 * into a row of paragraphs styled by cell_style. printable_money swaps the rupee sign for "Rs."
 * when the fonts cannot print it. write_report_pdf renders first and only then hands the bytes to
 * write_document_file.
 */
#include "app/services/report_pdf.h"

#include <QColor>

#include "app/services/document_fonts.h"
#include "app/services/document_pdf.h"
#include "app/services/pdf_layout.h"
#include "app/services/printed_ink.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

using namespace pdf::ink;

constexpr double BODY_SIZE = 8;
constexpr double BODY_LEADING = 10;

// The rupee sign where the type has it, else "Rs." as on the invoices.
QString printable_money(const QString& text, const DocumentFonts& fonts) {
    if (fonts.rupee_printable) return text;
    // The spaced form is replaced first, so "₹ 1,200" becomes "Rs. 1,200" and a bare "₹500"
    // becomes "Rs.500", with no doubled space.
    QString out = text;
    return out.replace(QStringLiteral("₹ "), QStringLiteral("Rs. "))
        .replace(QStringLiteral("₹"), QStringLiteral("Rs."));
}

pdf::TextStyle cell_style(const ReportColumn& column, bool bold) {
    pdf::TextStyle style{.size = BODY_SIZE, .leading = BODY_LEADING, .colour = TEXT};
    style.bold = bold;
    // Only amount columns are right-aligned and shrunk; text columns keep left alignment and the
    // plain style.
    if (column.amount) {
        style.align = pdf::Align::RIGHT;
        style.shrink_to_fit = true;
    }
    return style;
}

std::vector<double> column_widths(const std::vector<ReportColumn>& columns) {
    // A share of zero or below counts as 1. For example, shares 2, 1 and 0 sum to 4, giving half,
    // a quarter and a quarter of FRAME_WIDTH, so the widths always fill the frame.
    double shares = 0;
    for (const auto& c : columns) shares += c.share > 0 ? c.share : 1;
    std::vector<double> widths;
    for (const auto& c : columns) {
        widths.push_back(pdf::FRAME_WIDTH * (c.share > 0 ? c.share : 1) / shares);
    }
    return widths;
}

std::unique_ptr<pdf::Table> report_table(const PrintedReport& report, const DocumentFonts& fonts) {
    pdf::TableStyle style;
    style.inner_vertical = false;
    style.pad_left = style.pad_right = 4;
    style.pad_top = style.pad_bottom = 2.5;
    style.valign = pdf::VAlign::MIDDLE;
    style.header_background = HEADER_SHADE;
    auto table = std::make_unique<pdf::Table>(column_widths(report.columns), style);

    // Header rows come again at the top of every page the table runs onto.
    std::vector<pdf::Cell> header;
    for (const auto& c : report.columns) {
        // Column titles are bold, in INK rather than TEXT, and shrink in every column, not just
        // the amount ones, so a long title never wraps the header.
        pdf::TextStyle s = cell_style(c, true);
        s.colour = INK;
        s.shrink_to_fit = true;
        header.push_back(pdf::cell(pdf::paragraph(printable_money(c.title, fonts), s)));
    }
    table->add_row(std::move(header), true);

    for (const auto& line : report.lines) {
        // Section headings and totals print bold; only ROW lines are plain.
        const bool bold = line.kind != ReportLineKind::ROW;
        std::vector<pdf::Cell> cells;
        for (std::size_t j = 0; j < report.columns.size(); ++j) {
            // A line with fewer cells than columns is padded with empty cells, and cells beyond
            // the last column are dropped, so every row has exactly one cell per column.
            const QString text =
                j < std::size_t(line.cells.size()) ? line.cells[int(j)] : QString();
            pdf::TextStyle s = cell_style(report.columns[j], bold);
            // A section heading runs across the row from its first cell.
            if (line.kind == ReportLineKind::SECTION && j == 0) s.shrink_to_fit = true;
            cells.push_back(pdf::cell(pdf::paragraph(printable_money(text, fonts), s)));
        }
        table->add_row(std::move(cells));
        // The rule is placed right after the total's row is added, so "last row" is that total.
        if (line.kind == ReportLineKind::TOTAL) table->rule_above_last_row();
    }
    return table;
}

}  // namespace

QByteArray render_report_pdf(const PrintedReport& report) {
    // Fails before any fonts are read or anything is laid out.
    pdf::require_gui_application();
    const DocumentFonts fonts = DocumentFontRegistry::current();

    std::vector<pdf::FlowablePtr> story;
    story.push_back(pdf::paragraph(
        report.company_name,
        {.size = 15, .leading = 19, .colour = INK, .align = pdf::Align::CENTRE, .bold = true}));
    story.push_back(pdf::paragraph(
        report.title,
        {.size = 12, .leading = 16, .colour = INK, .align = pdf::Align::CENTRE, .bold = true}));
    if (!report.period.isEmpty()) {
        story.push_back(pdf::paragraph(
            report.period,
            {.size = 9, .leading = 12, .colour = TEXT, .align = pdf::Align::CENTRE}));
    }
    // The stamp uses the clock's local time, so two renders of the same report differ in this
    // line.
    story.push_back(pdf::paragraph(
        QStringLiteral("Printed on %1").arg(format_datetime(Clock::current()->now_local())),
        {.size = 7, .leading = 10, .colour = MUTED, .align = pdf::Align::CENTRE}));
    story.push_back(pdf::spacer(10));

    // With no lines, the report's own empty_text is used, or a default sentence when that is
    // empty.
    if (report.lines.empty()) {
        story.push_back(pdf::paragraph(report.empty_text.isEmpty()
                                           ? QStringLiteral("Nothing to report for this period.")
                                           : report.empty_text,
                                       {.size = 9, .leading = 12, .colour = MUTED}));
    } else {
        story.push_back(report_table(report, fonts));
    }
    if (!report.notes.isEmpty()) {
        story.push_back(pdf::spacer(8));
        for (const auto& note : report.notes) {
            story.push_back(pdf::paragraph(printable_money(note, fonts),
                                           {.size = 8, .leading = 11, .colour = TEXT}));
        }
    }

    // For example "Company  ·  Trial Balance  ·  As of 31-03-2027"; the period part is left out
    // when it is empty.
    QString footer = report.company_name + QStringLiteral("  \u00b7  ") + report.title;
    if (!report.period.isEmpty()) footer += QStringLiteral("  \u00b7  ") + report.period;
    pdf::PageSetup setup{.title = report.title + QStringLiteral(" - ") + report.company_name,
                         .footer = printable_money(footer, fonts),
                         .number_single_page = true};
    return pdf::render_pdf(std::move(story), setup, fonts.regular_family, fonts.bold_family);
}

void write_report_pdf(const QString& path, const PrintedReport& report) {
    // Rendering finishes, or throws, before write_document_file is called.
    write_document_file(path, render_report_pdf(report));
}

}  // namespace orv
