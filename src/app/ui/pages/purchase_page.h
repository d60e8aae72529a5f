#pragma once

#include <cstdint>

#include <QPushButton>

#include "app/ui/pages/page.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// The register of purchase bills: lists the company's bills of every year,
// enters new ones through the bill dialog, and deletes bills by cancelling
// them (a debit note reverses each one).
class PurchasePage : public Page {
    Q_OBJECT
public:
    PurchasePage(const PageContext& context, QWidget* parent = nullptr);

    void refresh_data() override;
    bool select_record(const QString& record_type, std::int64_t record_id) override;

    // The user's actions (each checks its right again).
    void open_new_bill();
    void cancel_bills(const QList<Record>& records);

    DataTable* bills_table = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* new_bill_button = nullptr;
    QPushButton* delete_button = nullptr;  // in the table's bulk bar

private:
    void update_permissions();
    void reload();
};

}  // namespace orv
