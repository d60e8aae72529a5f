#pragma once

#include <QDialog>
#include <QLabel>
#include <QTableWidget>

#include "app/services/account_ledger_service.h"

namespace orv {

// A voucher and its lines, read-only.
class VoucherViewDialog : public QDialog {
    Q_OBJECT
public:
    VoucherViewDialog(const VoucherView& voucher, QWidget* parent = nullptr);

    QLabel* heading_label = nullptr;
    QLabel* details_label = nullptr;
    QTableWidget* lines_table = nullptr;
};

// Reads the company's voucher and shows it; an error is shown instead.
void show_voucher(QWidget* parent, Session& session, std::int64_t company_id,
                  std::int64_t entry_id);

}  // namespace orv
