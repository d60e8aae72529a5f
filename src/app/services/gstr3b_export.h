#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/services/gst_return_service.h"
#include "app/services/report_pdf.h"

namespace orv {

// One line of the summary return as it is shown, printed and written: a label,
// and a taxable value and tax per head where the line has them.
struct Gstr3bLine {
    ReportLineKind kind = ReportLineKind::ROW;
    QString label;
    std::optional<Decimal> taxable_value;
    std::array<std::optional<Decimal>, 4> tax{};  // by TaxHead
};

// The summary return (GSTR-3B) as lines, a workbook, a printable PDF and text.
class Gstr3bExport {
public:
    // "Details", "Taxable value", "Integrated tax", "Central tax", "State/UT tax", "Cess".
    static QStringList columns();
    // 3.1, 3.2, 4 and the payment of tax (6.1) with the credit carried forward.
    static std::vector<Gstr3bLine> lines(const Gstr3bReturn& ret);
    // The tie-out as lines of text: its verdict, then the reconciling items and errors.
    static QStringList tie_out_text(const GstTieOut& tie);

    // Each writes the whole file or nothing and throws std::runtime_error with
    // the reason. Return the path written. The tie-out is added when given.
    static QString write_xlsx(const Gstr3bReturn& ret, const GstTieOut* tie, const QString& path);
    static PrintedReport printed(const Gstr3bReturn& ret, const GstTieOut* tie);
    // Needs a QGuiApplication (std::runtime_error otherwise).
    static QString write_pdf(const Gstr3bReturn& ret, const GstTieOut* tie, const QString& path);
    // The return as plain text, columns aligned.
    static QString plain_text(const Gstr3bReturn& ret);

    // "GSTR3B_<gstin>_<MMYYYY>.<extension>".
    static QString file_name(const Gstr3bReturn& ret, const QString& extension);
};

}  // namespace orv
