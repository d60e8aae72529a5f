#pragma once

#include <cstdint>
#include <optional>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/ui/pages/page.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// The company's financial years: adding one, and closing or reopening a year
// so that nothing more is posted into it (settings.manage).
class FinancialYearsTab : public QWidget {
    Q_OBJECT
public:
    FinancialYearsTab(const PageContext& context, QWidget* parent = nullptr);

    // Re-reads the years (newest first) and the buttons' permissions.
    void reload();

    void add_financial_year();
    void close_selected_year();
    void reopen_selected_year();

    QPushButton* add_button = nullptr;
    QPushButton* close_button = nullptr;
    QPushButton* reopen_button = nullptr;
    DataTable* table = nullptr;

signals:
    // A year was added, closed or reopened (the window's year switcher lists them).
    void years_changed();

private:
    struct Selected {
        std::int64_t id = 0;
        QString name;
        bool closed = false;
        bool current = false;
    };
    std::optional<Selected> selected_year() const;
    void update_buttons();
    void set_closed(bool closed);
    bool allowed() const;

    PageContext context_;
};

}  // namespace orv
