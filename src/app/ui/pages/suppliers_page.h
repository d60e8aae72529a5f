#pragma once

#include "app/ui/pages/party_page.h"

namespace orv {

// The supplier directory with credit terms and what is still owed on bills.
class SuppliersPage : public PartyPage {
    Q_OBJECT
public:
    explicit SuppliersPage(const PageContext& context, QWidget* parent = nullptr);

    void refresh_data() override;
    bool select_record(const QString& record_type, std::int64_t record_id) override;
};

}  // namespace orv
