#include "app/services/export_service.h"

#include <algorithm>
#include <stdexcept>

#include <xlsxwriter.h>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "app/services/document_fonts.h"
#include "app/services/document_pdf.h"
#include "app/services/document_print_data.h"
#include "app/services/pdf_layout.h"

namespace orv {
namespace {

constexpr lxw_color_t BORDER_COLOUR = 0xCBD5E1;

std::runtime_error xlsx_error(const char* what, lxw_error code) {
    return std::runtime_error(std::string(what) + ": " + lxw_strerror(code));
}

QString csv_line(const QVariantList& fields) {
    QStringList parts;
    parts.reserve(fields.size());
    for (const auto& f : fields) {
        const QString text = ExportService::text_form(f);
        parts << ExportService::csv_field(
            ExportService::is_number(f) ? text : ExportService::formula_safe(text));
    }
    return parts.join(QLatin1Char(',')) + QLatin1String("\r\n");
}

// Width in characters as a reader counts them (code points, not UTF-16 units).
qsizetype char_length(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text.at(i).isLowSurrogate()) ++n;
    }
    return n;
}

}  // namespace

bool ExportService::is_number(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

QString ExportService::csv_field(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString ExportService::formula_safe(const QString& text) {
    if (text.isEmpty()) return text;
    switch (text.front().unicode()) {
        case '=':
        case '@':
        case '\t':
        case '\r':
            break;
        case '+':
        case '-': {
            // Signed numbers as the program prints them: an optional currency
            // sign, Indian or Western digit grouping, decimals, an exponent.
            static const QRegularExpression number(QStringLiteral(
                "^[+-]\\s*(?:\\p{Sc}|Rs\\.?)?\\s*(?:\\d[\\d,]*)?\\.?\\d+(?:[eE][+-]?\\d+)?%?$"));
            if (text == QLatin1String("-") || number.match(text).hasMatch()) return text;
            break;
        }
        default:
            return text;
    }
    return QLatin1Char('\'') + text;
}

QString ExportService::text_form(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        default:
            return value.toString();
    }
}

QString ExportService::export_to_excel(const QString& file_path, const QString& sheet_title,
                                       const QStringList& headers,
                                       const QList<ExportRow>& data_rows) {
    return export_workbook(file_path, {ExportSheet{sheet_title, headers, data_rows}});
}

QString ExportService::export_workbook(const QString& file_path, const QList<ExportSheet>& sheets) {
    const QByteArray path = file_path.toUtf8();
    lxw_workbook* workbook = workbook_new(path.constData());
    if (workbook == nullptr) {
        throw std::runtime_error("Cannot create the workbook " + path.toStdString());
    }
    // Freed without writing anything when building it fails.
    struct Closer {
        lxw_workbook* wb;
        bool closed = false;
        ~Closer() {
            if (!closed) lxw_workbook_free(wb);
        }
    } closer{workbook};

    lxw_format* header_format = workbook_add_format(workbook);
    format_set_font_name(header_format, "Segoe UI");
    format_set_font_size(header_format, 11);
    format_set_bold(header_format);
    format_set_font_color(header_format, 0xFFFFFF);
    format_set_pattern(header_format, LXW_PATTERN_SOLID);
    format_set_bg_color(header_format, 0x1E3A8A);
    format_set_align(header_format, LXW_ALIGN_CENTER);
    format_set_align(header_format, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(header_format, LXW_BORDER_THIN);
    format_set_border_color(header_format, BORDER_COLOUR);

    lxw_format* text_format = workbook_add_format(workbook);
    format_set_font_name(text_format, "Segoe UI");
    format_set_font_size(text_format, 10);
    format_set_border(text_format, LXW_BORDER_THIN);
    format_set_border_color(text_format, BORDER_COLOUR);

    lxw_format* number_format = workbook_add_format(workbook);
    format_set_font_name(number_format, "Segoe UI");
    format_set_font_size(number_format, 10);
    format_set_border(number_format, LXW_BORDER_THIN);
    format_set_border_color(number_format, BORDER_COLOUR);
    format_set_align(number_format, LXW_ALIGN_RIGHT);

    for (const ExportSheet& entry : sheets) {
        const QByteArray title = entry.title.toUtf8();
        const QStringList& headers = entry.headers;
        const QList<ExportRow>& data_rows = entry.rows;
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, title.constData());
        if (sheet == nullptr) {
            throw std::runtime_error("Invalid sheet title '" + title.toStdString() + "'");
        }

        std::vector<qsizetype> widths(static_cast<std::size_t>(headers.size()), 0);
        auto widen = [&widths](qsizetype col, const QString& text) {
            if (col >= static_cast<qsizetype>(widths.size()))
                widths.resize(std::size_t(col) + 1, 0);
            widths[std::size_t(col)] = std::max(widths[std::size_t(col)], char_length(text));
        };

        worksheet_set_row(sheet, 0, 28, nullptr);
        for (qsizetype c = 0; c < headers.size(); ++c) {
            worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c].toUtf8().constData(),
                                   header_format);
            widen(c, headers[c]);
        }
        for (qsizetype r = 0; r < data_rows.size(); ++r) {
            const auto row = lxw_row_t(r + 1);
            worksheet_set_row(sheet, row, 20, nullptr);
            const ExportRow& values = data_rows[r];
            for (qsizetype c = 0; c < values.size(); ++c) {
                const QVariant& v = values[c];
                const QString text = text_form(v);
                widen(c, text);
                if (is_number(v)) {
                    worksheet_write_number(sheet, row, lxw_col_t(c), v.toDouble(), number_format);
                } else if (text.isEmpty()) {
                    worksheet_write_blank(sheet, row, lxw_col_t(c), text_format);
                } else {
                    // Strings are written as strings: a text beginning with "=" is never a formula.
                    worksheet_write_string(sheet, row, lxw_col_t(c), text.toUtf8().constData(),
                                           text_format);
                }
            }
        }
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const double width = double(std::max<qsizetype>(widths[c] + 4, 12));
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
        }
    }

    closer.closed = true;
    const lxw_error rc = workbook_close(workbook);
    if (rc != LXW_NO_ERROR) throw xlsx_error("Cannot write the workbook", rc);
    return file_path;
}

QString ExportService::export_to_csv(const QString& file_path, const QStringList& headers,
                                     const QList<ExportRow>& data_rows) {
    // Written beside the target and renamed over it, so a failure never leaves
    // half a file in place of a good one.
    QSaveFile file(file_path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(
            QStringLiteral("Cannot open %1: %2").arg(file_path, file.errorString()).toStdString());
    }
    QVariantList header_fields;
    for (const auto& h : headers) header_fields << h;
    file.write(csv_line(header_fields).toUtf8());
    for (const auto& row : data_rows) file.write(csv_line(row).toUtf8());
    if (!file.commit()) {
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(file_path, file.errorString()).toStdString());
    }
    return file_path;
}

// The printed documents: everything is read first, then painted, then written.
QString ExportService::generate_sales_invoice_pdf(Session& session, const SalesInvoice& invoice,
                                                  const Company& company,
                                                  const QString& output_path) {
    pdf::require_gui_application();
    const DocumentFonts fonts = DocumentFontRegistry::current();
    const DocumentPrintData data = load_invoice_print_data(session, invoice, company);
    write_document_file(output_path, render_document_pdf(data, fonts));
    return output_path;
}

bool ExportService::print_sales_invoice(Session& session, const SalesInvoice& invoice,
                                        const Company& company, QPagedPaintDevice& printer) {
    pdf::require_gui_application();
    const DocumentFonts fonts = DocumentFontRegistry::current();
    const DocumentPrintData data = load_invoice_print_data(session, invoice, company);
    return print_document(data, fonts, printer);
}

QString ExportService::generate_quotation_pdf(Session& session, const Quotation& quotation,
                                              const Company& company, const QString& output_path) {
    pdf::require_gui_application();
    const DocumentFonts fonts = DocumentFontRegistry::current();
    const DocumentPrintData data = load_quotation_print_data(session, quotation, company);
    write_document_file(output_path, render_document_pdf(data, fonts));
    return output_path;
}

}  // namespace orv
