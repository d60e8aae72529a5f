#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTextStream>

#include "app/utils/date.h"
#include "app/utils/decimal.h"

namespace orv::cli {

// A JSON value that keeps the order in which an object's members were added,
// so that output follows the records it comes from. Amounts are written as
// strings with four decimal places: exact, whatever the reader does with numbers.
class Json {
public:
    static Json null();
    static Json boolean(bool value);
    static Json integer(std::int64_t value);
    static Json string(const QString& value);
    static Json amount(const Decimal& value);
    static Json date(const Date& value);
    static Json array();
    static Json object();

    Json& append(Json value);                   // arrays
    Json& set(const QString& key, Json value);  // objects
    QString dump() const;                       // indented, ending with a line break

private:
    enum class Kind { NUL, BOOL, INT, STRING, ARRAY, OBJECT };
    void write(QString& out, int depth) const;

    Kind kind_ = Kind::NUL;
    bool bool_ = false;
    std::int64_t int_ = 0;
    QString text_;
    QStringList keys_;
    std::vector<Json> items_;
};

// One cell of a report row: how it prints in a terminal table and in CSV.
class Cell {
public:
    Cell() = default;
    Cell(const QString& text) : text_(text) {}  // NOLINT: rows are written as brace lists
    Cell(const char* text) : text_(QString::fromUtf8(text)) {}  // NOLINT
    static Cell amount(const Decimal& value);    // table: 12,34,567.89; CSV: 1234567.8900
    static Cell quantity(const Decimal& value);  // table: 12.5; CSV: 12.5000
    static Cell integer(std::int64_t value);
    static Cell boolean(bool value);

    QString table_text() const;
    QString csv_text() const;
    bool numeric() const { return kind_ != Kind::TEXT; }

private:
    enum class Kind { TEXT, AMOUNT, QUANTITY, INTEGER };
    Kind kind_ = Kind::TEXT;
    QString text_;
    Decimal number_;
};

// Four decimal places, half-up: how amounts leave the program for other tools.
QString four_places(const Decimal& value);

// A report as it leaves the program: a titled table for the terminal and CSV,
// and its record form for JSON.
struct Report {
    struct Row {
        std::vector<Cell> cells;
        bool total = false;  // a summary line: set apart in the terminal table
    };
    QString title;
    QStringList heading;  // lines under the title (company, dates)
    QStringList columns;
    std::vector<Row> rows;
    QStringList notes;   // lines under the table (terminal only)
    QString empty_text;  // shown in the terminal when there are no detail rows
    Json json;
    // Further tables printed after this one in the terminal and in CSV (after
    // a blank line); their records belong in this report's JSON.
    std::vector<Report> sections;
};

enum class Format { TABLE, CSV, JSON };

// "table", "csv" or "json"; anything else is a usage error.
Format parse_format(const QString& text);

void write_report(const Report& report, Format format, QTextStream& out);

}  // namespace orv::cli
