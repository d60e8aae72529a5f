#pragma once

#include <QTabWidget>

#include "app/ui/pages/party_page.h"

namespace orv {

// The customer directory with outstanding balances, and the receivables
// ageing of open invoices.
class CustomersPage : public PartyPage {
    Q_OBJECT
public:
    explicit CustomersPage(const PageContext& context, QWidget* parent = nullptr);

    void refresh_data() override;
    bool select_record(const QString& record_type, std::int64_t record_id) override;

    static constexpr int DIRECTORY_TAB = 0;
    static constexpr int AGING_TAB = 1;

    QTabWidget* tabs = nullptr;
    DataTable* aging_table = nullptr;
};

}  // namespace orv
