#pragma once

#include <QPushButton>
#include <QWidget>

#include "app/ui/pages/page.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// The company's number series of every year, and the format of one still
// unused (settings.manage).
class NumberingTab : public QWidget {
    Q_OBJECT
public:
    NumberingTab(const PageContext& context, QWidget* parent = nullptr);

    // Re-reads the series (in storage order) and the button's permission.
    void reload();

    // Opens the format dialog for the selected series, or says why its format
    // may not change.
    void edit_selected_format();

    QPushButton* edit_button = nullptr;
    DataTable* table = nullptr;

private:
    void update_button();

    PageContext context_;
};

}  // namespace orv
