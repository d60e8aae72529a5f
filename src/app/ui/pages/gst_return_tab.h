#pragma once

#include <functional>
#include <map>
#include <optional>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include "app/database/session.h"
#include "app/services/gst_return_service.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// The outward-supply return (GSTR-1) of a month or a quarter: each section as
// a table, the warnings to look at before filing, and the portal's JSON and
// the workbook to save.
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
    void forget() { shown_.reset(); }
    // Picks a period in the lists; false when it is not offered.
    bool choose(const ReturnPeriod& period);
    ReturnPeriod chosen_period() const;
    const std::optional<Gstr1Return>& shown_return() const { return shown_; }

    void export_json();
    void export_xlsx();

    QComboBox* kind = nullptr;    // "Month" or "Quarter"
    QComboBox* period = nullptr;  // the months or quarters, newest first
    QPushButton* show_button = nullptr;
    QPushButton* json_button = nullptr;
    QPushButton* xlsx_button = nullptr;
    QLabel* summary = nullptr;
    QLabel* not_produced = nullptr;
    QListWidget* warnings = nullptr;
    QTabWidget* sections = nullptr;
    // The section tables by key ("b2b", "b2cl", "b2cs", "hsn", "hsn_b2b", "hsn_b2c", "docs").
    std::map<QString, DataTable*> tables;

private:
    void export_file(const QString& title, const QString& extension, const QString& filter,
                     QString (*write)(const Gstr1Return&, const QString&), const QString& failure,
                     const QString& success);
    void fill_periods();
    void show_return(const Gstr1Return& ret);
    bool export_allowed();
    DataTable* table_for(const QString& key, const QStringList& columns);

    Session& session_;
    std::int64_t company_id_;
    std::function<bool()> may_export_;
    std::optional<Gstr1Return> shown_;
};

}  // namespace orv
