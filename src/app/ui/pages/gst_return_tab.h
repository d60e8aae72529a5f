#pragma once

#include <functional>
#include <map>
#include <optional>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include "app/database/session.h"
#include "app/services/gst_return_service.h"
#include "app/ui/pages/gstr3b_view.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// The returns of a month or a quarter. GSTR-1, the outward supplies: each
// section as a table, the warnings to look at before filing, and the portal's
// JSON and the workbook to save. GSTR-3B, the summary: its figures, the tax to
// pay after the credit, whether both returns agree with the books, and its
// workbook and PDF.
class GstReturnTab : public QWidget {
    Q_OBJECT
public:
    GstReturnTab(Session& session, std::int64_t company_id, std::function<bool()> may_export,
                 QWidget* parent = nullptr);

    // Reads the chosen period's return (errors go to a message box).
    void reload();
    // Reads the return once, when it was never shown or was forgotten.
    void ensure_loaded();
    // The books may have changed: the next ensure_loaded() reads them again.
    void forget() {
        shown_.reset();
        shown_3b_.reset();
    }
    // Picks a period in the lists; false when it is not offered.
    bool choose(const ReturnPeriod& period);
    ReturnPeriod chosen_period() const;
    const std::optional<Gstr1Return>& shown_return() const { return shown_; }
    // The summary return shown, with its tie-out to the books.
    struct Summary {
        Gstr3bReturn ret;
        GstTieOut tie;
    };
    const std::optional<Summary>& shown_summary() const { return shown_3b_; }
    // Shows GSTR-1 (false) or GSTR-3B (true), reading it when needed.
    void show_summary_return(bool summary_return);
    bool showing_summary() const { return return_kind->currentIndex() == 1; }

    void export_json();
    void export_xlsx();
    void export_pdf();  // GSTR-3B

    QComboBox* return_kind = nullptr;  // "GSTR-1" or "GSTR-3B"
    QComboBox* kind = nullptr;         // "Month" or "Quarter"
    QComboBox* period = nullptr;       // the months or quarters, newest first
    QPushButton* show_button = nullptr;
    QPushButton* json_button = nullptr;
    QPushButton* xlsx_button = nullptr;
    QPushButton* pdf_button = nullptr;  // shown for GSTR-3B
    QStackedWidget* views = nullptr;    // GSTR-1's page, then GSTR-3B's
    Gstr3bView* summary_view = nullptr;
    QLabel* summary = nullptr;
    QLabel* not_produced = nullptr;
    QListWidget* warnings = nullptr;
    QTabWidget* sections = nullptr;
    // The section tables by key ("b2b", "b2cl", "b2cs", "hsn", "hsn_b2b", "hsn_b2c", "docs").
    std::map<QString, DataTable*> tables;

private:
    void export_file(const QString& title, const QString& extension, const QString& filter,
                     const std::function<void(const QString&)>& write, const QString& failure,
                     const QString& success);
    void export_summary(const QString& title, const QString& extension, const QString& filter,
                        QString (*write)(const Gstr3bReturn&, const GstTieOut*, const QString&),
                        const QString& failure, const QString& success);
    void update_buttons();
    void fill_periods();
    void show_return(const Gstr1Return& ret);
    bool export_allowed();
    DataTable* table_for(const QString& key, const QStringList& columns);

    Session& session_;
    std::int64_t company_id_;
    std::function<bool()> may_export_;
    std::optional<Gstr1Return> shown_;
    std::optional<Summary> shown_3b_;
};

}  // namespace orv
