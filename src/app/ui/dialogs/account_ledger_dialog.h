#pragma once

#include <cstdint>
#include <optional>

#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "app/services/account_ledger_service.h"

namespace orv {

class AccessControl;

// Every line of one account in a chosen period, with the balance brought
// forward and a running balance. Lines are read a page at a time as the user
// scrolls, so the busiest account opens at once. Double-clicking a line shows
// its voucher; the ledger exports (XLSX, CSV) and prints (PDF) whole.
class AccountLedgerDialog : public QDialog {
    Q_OBJECT
public:
    AccountLedgerDialog(Session& session, std::int64_t company_id, std::int64_t account_id,
                        const Date& from, const Date& to, QWidget* parent = nullptr,
                        const AccessControl* access = nullptr);

    // Reads the ledger again for the dates chosen; false (after showing why)
    // when it cannot be read.
    bool reload();
    // Appends the next page; false when every line is shown.
    bool load_more();
    void export_excel();
    void export_csv();
    void print_pdf();

    const AccountLedger& ledger() const { return ledger_; }
    bool fully_loaded() const { return !next_.has_value(); }
    // The ledger line shown in a table row (none for the opening and closing rows).
    std::optional<std::int64_t> entry_of_row(int row) const;

    QDateEdit* from_edit = nullptr;
    QDateEdit* to_edit = nullptr;
    QPushButton* show_button = nullptr;
    QLabel* summary_label = nullptr;
    QLabel* status_label = nullptr;
    QTableWidget* lines_table = nullptr;
    QPushButton* excel_button = nullptr;
    QPushButton* csv_button = nullptr;
    QPushButton* pdf_button = nullptr;

    static constexpr int ENTRY_ROLE = Qt::UserRole + 10;

private:
    void append_row(const QStringList& cells, std::optional<std::int64_t> entry_id, bool bold);
    void show_closing_row();
    void update_status();
    void save_as(const QString& caption, const QString& extension, const QString& filter,
                 const std::function<void(const QString&)>& write);
    bool may_export() const;

    Session& session_;
    std::int64_t company_id_;
    std::int64_t account_id_;
    const AccessControl* access_;
    AccountLedger ledger_;
    std::optional<AccountLedgerCursor> next_;
    Decimal balance_;
    int line_count_ = 0;
};

// Opens the ledger of one of the company's accounts for the financial year's
// period; an error is shown instead when it cannot be read.
void open_account_ledger(QWidget* parent, Session& session, std::int64_t company_id,
                         std::int64_t financial_year_id, std::int64_t account_id,
                         const AccessControl* access = nullptr);
// The same for a chosen period (a report's rows open the ledger of its period).
void open_account_ledger(QWidget* parent, Session& session, std::int64_t company_id,
                         std::int64_t account_id, const Date& from, const Date& to,
                         const AccessControl* access = nullptr);

}  // namespace orv
