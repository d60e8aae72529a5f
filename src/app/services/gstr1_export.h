#pragma once

#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "app/services/export_service.h"
#include "app/services/gst_return_service.h"

namespace orv {

// One section of the return laid out as the portal's offline-tool workbook
// has it: its sheet name, its columns in the tool's order and one row per
// line (texts, and amounts as numbers).
struct ReturnTable {
    QString key;    // "b2b", "hsn_b2c", "docs": also the CSV file's name
    QString sheet;  // "b2b", "hsn(b2c)", "docs"
    QString title;  // "B2B Invoices" (the screen's heading)
    QStringList columns;
    QList<ExportRow> rows;
};

// The return as files: the JSON the portal's offline tool opens, a workbook
// with one sheet per section, and one CSV file per section.
class Gstr1Export {
public:
    // The offline tool's JSON: gstin, fp (MMYYYY), then b2b, b2cl, b2cs, hsn
    // and doc_issue; a section with nothing to report is left out. Amounts are
    // written with exactly two decimals, rates as the plain number they are.
    static QByteArray portal_json(const Gstr1Return& ret);
    static std::vector<ReturnTable> tables(const Gstr1Return& ret);

    // Each writes the whole file or nothing and throws std::runtime_error with
    // the reason. Return the path written.
    static QString write_json(const Gstr1Return& ret, const QString& path);
    static QString write_xlsx(const Gstr1Return& ret, const QString& path);
    // One "<key>.csv" per section in `folder` (made when missing); returns the files.
    static QStringList write_csv(const Gstr1Return& ret, const QString& folder);

    // A file name for the return: "GSTR1_<gstin>_<MMYYYY>.<extension>".
    static QString file_name(const Gstr1Return& ret, const QString& extension);
    // "27-Maharashtra", as the tool lists places of supply.
    static QString place_label(const QString& state_code);
    // "PCS-PIECES"; the code itself when it has no name.
    static QString uqc_label(const QString& uqc);
};

}  // namespace orv
