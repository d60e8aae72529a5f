#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "app/ui/pages/page.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// The product catalogue with quantities on hand, and the stock ledger of
// every product and warehouse. Changes need inventory.manage.
class InventoryPage : public Page {
    Q_OBJECT
public:
    explicit InventoryPage(const PageContext& context, QWidget* parent = nullptr);

    void refresh_data() override;
    bool select_record(const QString& record_type, std::int64_t record_id) override;

    void open_new_product();
    bool new_record() override;
    void edit_product(std::int64_t product_id);
    void delete_products(const QList<Record>& records);

    static constexpr int PRODUCTS_TAB = 0;
    static constexpr int LEDGER_TAB = 1;
    // The ledger tab shows this many of the newest movements, so that a
    // refresh costs the same on a book of any size.
    static constexpr int LEDGER_ROW_LIMIT = 5000;

    QPushButton* refresh_button = nullptr;
    QPushButton* new_button = nullptr;
    QTabWidget* tabs = nullptr;
    DataTable* products_table = nullptr;
    DataTable* ledger_table = nullptr;
    QLabel* ledger_note = nullptr;  // shown when older movements are left out

private:
    void update_permissions();
    void reload();
};

}  // namespace orv
