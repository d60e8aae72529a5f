#pragma once

#include <QComboBox>
#include <QPushButton>

#include "app/ui/pages/page.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// The audit trail of the company (and the entries filed under no company),
// newest first, with a module filter and a detail box per entry.
class AuditPage : public Page {
    Q_OBJECT
public:
    explicit AuditPage(const PageContext& context, QWidget* parent = nullptr);

    void refresh_data() override;
    // The information box of one listed entry.
    void show_detail(std::int64_t audit_id);

    QComboBox* module_filter = nullptr;
    QPushButton* refresh_button = nullptr;
    DataTable* table = nullptr;

private:
    void reload();
};

}  // namespace orv
