#pragma once

#include <QPushButton>
#include <QTabWidget>

#include "app/ui/pages/gst_return_tab.h"
#include "app/ui/pages/page.h"
#include "app/ui/pages/period_picker.h"
#include "app/ui/pages/statement_tab.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// The company's tax slabs and its GST position for a period (this month when
// the page opens).
class TaxationPage : public Page {
    Q_OBJECT
public:
    explicit TaxationPage(const PageContext& context, QWidget* parent = nullptr);

    void refresh_data() override;
    void open_new_tax_slab();

    static constexpr int SLABS_TAB = 0;
    static constexpr int SUMMARY_TAB = 1;
    static constexpr int RETURNS_TAB = 2;

    QPushButton* refresh_button = nullptr;
    QPushButton* new_button = nullptr;
    QTabWidget* tabs = nullptr;
    DataTable* slabs_table = nullptr;
    PeriodPicker* period = nullptr;
    QPushButton* show_button = nullptr;
    StatementTab* summary = nullptr;
    GstReturnTab* returns = nullptr;

private:
    void reload();
    void update_permissions();
};

}  // namespace orv
