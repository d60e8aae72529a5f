#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/database/queries/account_ledger_queries.h"
#include "app/database/queries/day_book_queries.h"
#include "app/database/session.h"

namespace orv {

// The head of an account's ledger for a period. Balances are debit minus
// credit: positive is a debit balance ("Dr"), negative a credit one ("Cr").
struct AccountLedger {
    std::int64_t company_id = 0;
    std::int64_t account_id = 0;
    QString code;
    QString name;
    Date from;
    Date to;
    Decimal opening;  // brought forward at `from`, the account's opening balance included
    Decimal period_debit;
    Decimal period_credit;
    Decimal closing;  // opening + period_debit - period_credit, at the end of `to`
};

// A ledger line with the account's balance after it.
struct AccountLedgerRow {
    AccountLedgerLine line;
    Decimal balance;
};

// One page of a ledger and where the next one starts.
struct AccountLedgerPage {
    std::vector<AccountLedgerRow> rows;
    std::optional<AccountLedgerCursor> next;  // none on the last page
    Decimal balance_after;                    // the balance after the page's last line
};

// A voucher with its lines, as the read-only voucher view shows it.
struct VoucherView {
    VoucherSummary voucher;
    std::vector<VoucherLineView> lines;
};

// The ledger of one account, the day book and single vouchers: read-only
// views of the books, paged so that their cost does not grow with the book.
class AccountLedgerService {
public:
    static constexpr int DEFAULT_PAGE_SIZE = 200;

    explicit AccountLedgerService(Session& session) : session_(session) {}

    // Refuses an account that is not the company's and a period that ends
    // before it starts.
    AccountLedger open(std::int64_t company_id, std::int64_t account_id, const Date& from,
                       const Date& to);
    // The page after `after` (the first page without it); `balance_before` is
    // the balance before the page's first line (the ledger's opening balance
    // for the first page, the previous page's balance_after for the next).
    AccountLedgerPage page(const AccountLedger& ledger,
                           const std::optional<AccountLedgerCursor>& after,
                           const Decimal& balance_before, int limit = DEFAULT_PAGE_SIZE);
    // The period a ledger opens on: the financial year's dates (the calendar
    // year of today when the year is unknown).
    std::pair<Date, Date> year_period(std::int64_t company_id, std::int64_t financial_year_id);

    // Every row of the ledger in order, read page by page.
    void for_each_row(const AccountLedger& ledger,
                      const std::function<void(const AccountLedgerRow&)>& visit);

    // The ledger as a workbook or CSV file, and printed on A4 (a
    // QGuiApplication must exist to print). Return the path written.
    QString export_to_excel(const AccountLedger& ledger, const QString& path);
    QString export_to_csv(const AccountLedger& ledger, const QString& path);
    QString print_to_pdf(const AccountLedger& ledger, const QString& path);

    // The company's vouchers in [from, to] (an open end is unbounded), newest first.
    std::vector<VoucherSummary> vouchers(std::int64_t company_id, const std::optional<Date>& from,
                                         const std::optional<Date>& to,
                                         const std::optional<VoucherCursor>& after, int limit);
    // One voucher of the company with its lines; refuses another company's.
    VoucherView voucher(std::int64_t company_id, std::int64_t entry_id);

    // "₹ 1,500.00 Dr", "₹ 20.00 Cr", "₹ 0.00".
    static QString balance_text(const Decimal& balance);
    static QStringList export_headers();

private:
    QList<QVariantList> export_rows(const AccountLedger& ledger);

    Session& session_;
};

}  // namespace orv
