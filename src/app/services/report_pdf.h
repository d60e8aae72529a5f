#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orv {

struct ReportColumn {
    QString title;
    double share = 1;     // of the page's width, relative to the other columns
    bool amount = false;  // figures: right-aligned, kept on one line
};

enum class ReportLineKind {
    ROW,      // an account, a product, a document
    SECTION,  // a heading over the rows that follow ("Trading Account")
    TOTAL,    // a sum, set off by a rule above it
};

struct ReportLine {
    QStringList cells;  // display texts in column order
    ReportLineKind kind = ReportLineKind::ROW;
    std::int64_t account_id = 0;  // the account the line shows, when it is one
};

// A report as it is printed: who it belongs to, what it is, which period, and
// its lines, already formatted.
struct PrintedReport {
    QString company_name;
    QString title;   // "Trial Balance"
    QString period;  // "As of 31-03-2027", "01-04-2026 to 31-03-2027"
    std::vector<ReportColumn> columns;
    std::vector<ReportLine> lines;
    QStringList notes;   // below the table
    QString empty_text;  // in place of the table when there are no lines
};

// An A4 PDF of the report: a heading with the company, the report and its
// period, the table with its column titles on every page, and "Page n of m"
// with the company and report in every page's foot. Needs a QGuiApplication
// (std::runtime_error otherwise).
QByteArray render_report_pdf(const PrintedReport& report);

// Renders and writes it whole to `path` (nothing is left behind on failure);
// throws std::runtime_error with the reason.
void write_report_pdf(const QString& path, const PrintedReport& report);

}  // namespace orv
