#pragma once

#include <cstdint>
#include <optional>

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/services/account_ledger_service.h"
#include "app/ui/pages/page.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// The chart of accounts with balances, the latest vouchers and the day book.
// Double-clicking an account opens its ledger, a voucher its lines.
class AccountingPage : public Page {
    Q_OBJECT
public:
    AccountingPage(const PageContext& context, QWidget* parent = nullptr);

    void refresh_data() override;
    bool select_record(const QString& record_type, std::int64_t record_id) override;

    void open_new_journal();
    void open_ledger(std::int64_t account_id);
    void open_voucher(std::int64_t entry_id);
    // The day book for the dates chosen, from its newest voucher.
    void show_day_book();
    // Appends the next vouchers of the day book; false when all are shown.
    bool load_more_day_book();

    QTabWidget* tabs = nullptr;
    QTreeWidget* chart_tree = nullptr;
    DataTable* journal_table = nullptr;
    QLabel* journal_note = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* new_journal_button = nullptr;
    QDateEdit* day_from_edit = nullptr;
    QDateEdit* day_to_edit = nullptr;
    QPushButton* day_show_button = nullptr;
    QPushButton* day_more_button = nullptr;
    QTreeWidget* day_book_tree = nullptr;
    QLabel* day_book_status = nullptr;

    static constexpr int CHART_TAB = 0;
    static constexpr int JOURNAL_TAB = 1;
    static constexpr int DAY_BOOK_TAB = 2;
    // The voucher list shows this many of the newest vouchers; the day book
    // reaches every one.
    static constexpr int JOURNAL_LIST_LIMIT = 1000;
    static constexpr int DAY_BOOK_PAGE = 300;
    // Item data: an account id on the chart's leaves, a voucher id on the day book's rows.
    static constexpr int ID_ROLE = Qt::UserRole;
    static constexpr int LOADED_ROLE = Qt::UserRole + 1;

private:
    QWidget* build_chart_tab();
    QWidget* build_journal_tab();
    QWidget* build_day_book_tab();
    void refresh_chart();
    void refresh_journal_list();
    void load_voucher_lines(QTreeWidgetItem* item);
    void update_permissions();

    std::optional<VoucherCursor> day_book_next_;
    int day_book_count_ = 0;
};

}  // namespace orv
