#pragma once

#include <cstdint>

#include <QPushButton>

#include "app/ui/pages/page.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// The company's bank accounts with their balances; adds new ones. A
// double-click opens the bank account's ledger.
class BankingPage : public Page {
    Q_OBJECT
public:
    BankingPage(const PageContext& context, QWidget* parent = nullptr);

    void refresh_data() override;
    void open_new_bank();

    DataTable* bank_table = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* new_bank_button = nullptr;

private:
    void update_permissions();
};

}  // namespace orv
