/*
 * Turns a Report into terminal text, CSV or JSON for the command line. write_report picks the
 * format: table and CSV write the report and then each section after a blank line, while JSON
 * dumps only the report's own Json tree, which holds the sections' records. A Cell renders one way
 * for the table (amounts grouped, two places) and another for CSV (four places, half-up). Json
 * keeps object keys in keys_, parallel to items_, so members print in the order they were set, and
 * write recurses with a depth that indents two spaces per level.
 */
#include "cli/report_output.h"

#include <algorithm>

#include "app/services/export_service.h"
#include "app/utils/formatters.h"
#include "cli/cli.h"

namespace orv::cli {
namespace {

void escape_into(QString& out, const QString& text) {
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        switch (ch.unicode()) {
            case '"':
                out += QLatin1String("\\\"");
                break;
            case '\\':
                out += QLatin1String("\\\\");
                break;
            case '\n':
                out += QLatin1String("\\n");
                break;
            case '\r':
                out += QLatin1String("\\r");
                break;
            case '\t':
                out += QLatin1String("\\t");
                break;
            default:
                if (ch.unicode() < 0x20) {
                    out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
                } else {
                    out += ch;
                }
        }
    }
    out += QLatin1Char('"');
}

QString indent(int depth) {
    return QString(depth * 2, QLatin1Char(' '));
}

// A header line, then one line per row, with every field passed through csv_field. Text cells also
// go through formula_safe. Numeric cells skip it because their text comes from the program's own
// number formatting. A row with fewer cells than columns gives a shorter line.
void write_csv(const Report& report, QTextStream& out) {
    QStringList header;
    for (const auto& c : report.columns) {
        header << ExportService::csv_field(ExportService::formula_safe(c));
    }
    out << header.join(QLatin1Char(',')) << '\n';
    for (const auto& row : report.rows) {
        QStringList fields;
        for (const auto& cell : row.cells) {
            // Names come from the books, typed by anyone: never a formula for the reader.
            const QString text =
                cell.numeric() ? cell.csv_text() : ExportService::formula_safe(cell.csv_text());
            fields << ExportService::csv_field(text);
        }
        out << fields.join(QLatin1Char(',')) << '\n';
    }
}

// A text from the books as a terminal shows it: without control characters,
// which could move the cursor, recolour the terminal or break the columns.
QString printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        // QChar::Other_Control also covers tab and newline, so a multi-line name prints as one run
        // of text.
        if (ch.category() != QChar::Other_Control) out += ch;
    }
    return out;
}

void write_table(const Report& report, QTextStream& out) {
    out << printable(report.title) << '\n';
    for (const auto& line : report.heading) out << printable(line) << '\n';
    out << '\n';
    const bool has_detail =
        std::any_of(report.rows.begin(), report.rows.end(), [](const auto& r) { return !r.total; });
    // Shown when there are no rows or every row is a total. The column header and any totals still
    // follow.
    if (!has_detail && !report.empty_text.isEmpty()) out << report.empty_text << "\n\n";

    const auto n = std::size_t(report.columns.size());
    std::vector<qsizetype> width(n, 0);
    std::vector<bool> right(n, false);
    // Widths start at each header's length and grow to the widest printable cell text. A column is
    // right-aligned once any row has a numeric cell in it. Cells beyond the header's column count
    // are ignored here and in line().
    for (std::size_t i = 0; i < n; ++i) width[i] = report.columns[qsizetype(i)].size();
    for (const auto& row : report.rows) {
        for (std::size_t i = 0; i < n && i < row.cells.size(); ++i) {
            width[i] = std::max(width[i], printable(row.cells[i].table_text()).size());
            if (row.cells[i].numeric()) right[i] = true;
        }
    }
    // Pads each text to its column width and joins columns with two spaces. Longer texts are not
    // cut, and missing texts are blank. For widths 4 and 6 with the second column right-aligned,
    // "Rent" and "12.00" give "Rent   12.00". Trailing padding is trimmed.
    auto line = [&](const std::vector<QString>& texts) {
        QString text;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) text += QLatin1String("  ");
            const QString& t = i < texts.size() ? texts[i] : QString();
            text += right[i] ? t.rightJustified(width[i]) : t.leftJustified(width[i]);
        }
        while (text.endsWith(QLatin1Char(' '))) text.chop(1);
        out << text << '\n';
    };
    auto rule = [&] {
        std::vector<QString> dashes;
        for (std::size_t i = 0; i < n; ++i) dashes.push_back(QString(width[i], QLatin1Char('-')));
        line(dashes);
    };
    std::vector<QString> header;
    for (const auto& c : report.columns) header.push_back(c);
    line(header);
    rule();
    bool after_total = false;
    for (const auto& row : report.rows) {
        // Only the first row of a run of consecutive totals gets a rule above it, so a block of
        // totals shares one rule.
        if (row.total && !after_total) rule();
        after_total = row.total;
        std::vector<QString> texts;
        for (const auto& cell : row.cells) texts.push_back(printable(cell.table_text()));
        line(texts);
    }
    if (!report.notes.isEmpty()) {
        out << '\n';
        for (const auto& note : report.notes) out << printable(note) << '\n';
    }
}

}  // namespace

// Rounds to four places with HALF_UP before converting to text. Both Json::amount and the CSV text
// of amount and quantity cells use it.
QString four_places(const Decimal& value) {
    return value.quantize(4, Rounding::HALF_UP).to_qstring();
}

Json Json::null() {
    return Json();
}

Json Json::boolean(bool value) {
    Json j;
    j.kind_ = Kind::BOOL;
    j.bool_ = value;
    return j;
}

Json Json::integer(std::int64_t value) {
    Json j;
    j.kind_ = Kind::INT;
    j.int_ = value;
    return j;
}

Json Json::string(const QString& value) {
    Json j;
    j.kind_ = Kind::STRING;
    j.text_ = value;
    return j;
}

Json Json::amount(const Decimal& value) {
    return string(four_places(value));
}

Json Json::date(const Date& value) {
    return string(value.to_qstring());
}

Json Json::array() {
    Json j;
    j.kind_ = Kind::ARRAY;
    return j;
}

Json Json::object() {
    Json j;
    j.kind_ = Kind::OBJECT;
    return j;
}

Json& Json::append(Json value) {
    items_.push_back(std::move(value));
    return *this;
}

// The key and value are pushed together so that keys_[i] always names items_[i], which write
// relies on. A repeated key is kept twice, not replaced. Neither set nor append checks the value's
// kind.
Json& Json::set(const QString& key, Json value) {
    keys_ << key;
    items_.push_back(std::move(value));
    return *this;
}

// The whole tree is built in one string and ends with a line break.
QString Json::dump() const {
    QString out;
    write(out, 0);
    out += QLatin1Char('\n');
    return out;
}

// An empty array or object prints as [] or {}. Otherwise each member goes on its own line indented
// one level deeper, and the closing bracket sits at the caller's depth. An object with "a" set to
// integer 1 at depth 0 gives {, then a line with two spaces and "a": 1, then }.
void Json::write(QString& out, int depth) const {
    switch (kind_) {
        case Kind::NUL:
            out += QLatin1String("null");
            return;
        case Kind::BOOL:
            out += bool_ ? QLatin1String("true") : QLatin1String("false");
            return;
        case Kind::INT:
            out += QString::number(int_);
            return;
        case Kind::STRING:
            escape_into(out, text_);
            return;
        case Kind::ARRAY:
        case Kind::OBJECT: {
            const bool object = kind_ == Kind::OBJECT;
            if (items_.empty()) {
                out += object ? QLatin1String("{}") : QLatin1String("[]");
                return;
            }
            out += object ? QLatin1Char('{') : QLatin1Char('[');
            for (std::size_t i = 0; i < items_.size(); ++i) {
                out += i == 0 ? QLatin1String("\n") : QLatin1String(",\n");
                out += indent(depth + 1);
                if (object) {
                    escape_into(out, keys_[qsizetype(i)]);
                    out += QLatin1String(": ");
                }
                items_[i].write(out, depth + 1);
            }
            out +=
                QLatin1Char('\n') + indent(depth) + (object ? QLatin1Char('}') : QLatin1Char(']'));
            return;
        }
    }
}

Cell Cell::amount(const Decimal& value) {
    Cell c;
    c.kind_ = Kind::AMOUNT;
    c.number_ = value;
    return c;
}

Cell Cell::quantity(const Decimal& value) {
    Cell c;
    c.kind_ = Kind::QUANTITY;
    c.number_ = value;
    return c;
}

Cell Cell::integer(std::int64_t value) {
    Cell c;
    c.kind_ = Kind::INTEGER;
    c.text_ = QString::number(value);
    return c;
}

// Built as a text cell, so it is not numeric: it stays left-aligned in the table and goes through
// formula_safe in CSV.
Cell Cell::boolean(bool value) {
    return Cell(value ? QStringLiteral("true") : QStringLiteral("false"));
}

// Amounts use format_currency with no symbol and two places. Spaces it leaves are removed, so the
// cell carries only the grouped number. Quantities keep up to four places. Text and integer cells
// return their stored text.
QString Cell::table_text() const {
    switch (kind_) {
        case Kind::AMOUNT: {
            // Indian digit grouping with two places, as the program shows amounts.
            QString text = format_currency(std::optional<Decimal>(number_), QString(), 2);
            text.remove(QLatin1Char(' '));
            return text;
        }
        case Kind::QUANTITY:
            return format_quantity(std::optional<Decimal>(number_), 4);
        case Kind::TEXT:
        case Kind::INTEGER:
            break;
    }
    return text_;
}

QString Cell::csv_text() const {
    switch (kind_) {
        case Kind::AMOUNT:
        case Kind::QUANTITY:
            return four_places(number_);
        case Kind::TEXT:
        case Kind::INTEGER:
            break;
    }
    return text_;
}

Format parse_format(const QString& text) {
    if (text == QLatin1String("table")) return Format::TABLE;
    if (text == QLatin1String("csv")) return Format::CSV;
    if (text == QLatin1String("json")) return Format::JSON;
    // An unknown name is a usage error carrying the rejected text, so nothing is written in a
    // default format.
    throw usage_error(QStringLiteral("--format is table, csv or json, not '%1'").arg(text));
}

// The stream is flushed after each call, so output reaches its destination before the caller goes
// on.
void write_report(const Report& report, Format format, QTextStream& out) {
    switch (format) {
        case Format::TABLE:
            write_table(report, out);
            for (const auto& section : report.sections) {
                out << '\n';
                write_table(section, out);
            }
            break;
        case Format::CSV:
            write_csv(report, out);
            for (const auto& section : report.sections) {
                out << '\n';
                write_csv(section, out);
            }
            break;
        case Format::JSON:
            out << report.json.dump();
            break;
    }
    out.flush();
}

}  // namespace orv::cli
