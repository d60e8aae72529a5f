#pragma once

#include <QLabel>
#include <QWidget>

#include "app/services/gst_return_service.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// The summary return (GSTR-3B) of a period as the Returns tab shows it: its
// tables with the set-off and the cash to pay, and whether both returns agree
// with the books.
class Gstr3bView : public QWidget {
    Q_OBJECT
public:
    explicit Gstr3bView(QWidget* parent = nullptr);

    void show_return(const Gstr3bReturn& ret, const GstTieOut& tie);

    QLabel* summary = nullptr;
    QLabel* cash = nullptr;  // the cash to pay, in one line
    DataTable* figures = nullptr;
    QLabel* verdict = nullptr;  // "agrees with the books", or the count of errors
    DataTable* tie_out = nullptr;
    QLabel* not_covered = nullptr;
};

}  // namespace orv
