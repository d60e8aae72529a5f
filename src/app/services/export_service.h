#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QPagedPaintDevice;

namespace orv {

class Session;
struct Company;
struct SalesInvoice;
struct Quotation;

using ExportRow = QVariantList;

// One sheet of a workbook: its title, header row and rows of values.
struct ExportSheet {
    QString title;
    QStringList headers;
    QList<ExportRow> rows;
};

// Writes a header row and rows of values to one file. Values are mostly
// display texts; numbers (integers, floating point) are accepted too. An
// existing file is overwritten; a failure throws std::runtime_error with the
// reason, for the caller to report.
class ExportService {
public:
    // A workbook with one styled sheet titled `sheet_title`. Returns the path.
    static QString export_to_excel(const QString& file_path, const QString& sheet_title,
                                   const QStringList& headers, const QList<ExportRow>& data_rows);
    // A workbook with one styled sheet per entry, in order. Returns the path.
    static QString export_workbook(const QString& file_path, const QList<ExportSheet>& sheets);
    // UTF-8 without byte-order mark, CRLF line ends, fields quoted only when
    // they hold a comma, a double quote or a line break; texts pass through
    // formula_safe(). Returns the path.
    static QString export_to_csv(const QString& file_path, const QStringList& headers,
                                 const QList<ExportRow>& data_rows);

    // How a value is written as text: nothing for an absent value, the shortest
    // exact form for floating point.
    static QString text_form(const QVariant& value);
    // One CSV field: quoted (inner quotes doubled) only when it holds a comma,
    // a double quote or a line break.
    static QString csv_field(const QString& text);
    // A text that a spreadsheet would run as a formula (it starts with "=", "+",
    // "-", "@", a tab or a carriage return) with an apostrophe in front, so that
    // it opens as the text it is. A number or an amount written as text
    // ("-₹ 1,500.00", "+12.5") and a lone "-" are left as they are.
    static QString formula_safe(const QString& text);
    static bool is_number(const QVariant& value);

    // The printed documents: one A4 PDF each. The document's items, products,
    // units and customer (and, for the invoice, the company's bank account) are
    // read on `session`; nothing is changed. Returns the path once the whole
    // file is written; a path that cannot be written throws std::runtime_error
    // with the reason and leaves no file behind. Text is painted, so a
    // QGuiApplication must exist (std::runtime_error otherwise).
    static QString generate_sales_invoice_pdf(Session& session, const SalesInvoice& invoice,
                                              const Company& company, const QString& output_path);
    static QString generate_quotation_pdf(Session& session, const Quotation& quotation,
                                          const Company& company, const QString& output_path);
    // The invoice's pages painted on a printer (set to A4 first); false when the
    // printer cannot be painted on.
    static bool print_sales_invoice(Session& session, const SalesInvoice& invoice,
                                    const Company& company, QPagedPaintDevice& printer);
};

}  // namespace orv
