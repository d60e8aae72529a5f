#include "app/services/account_ledger_service.h"

#include <QVariantList>

#include "app/database/repositories/company_repository.h"
#include "app/database/repositories/financial_year_repository.h"
#include "app/services/accounting_service.h"
#include "app/services/export_service.h"
#include "app/services/report_pdf.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

// Export and print read the ledger in pages this large.
constexpr int BULK_PAGE = 5000;

double amount_value(const Decimal& d) {
    return d.quantize(2).to_double();
}

QString dr_cr(const Decimal& balance) {
    if (balance.is_zero()) return QString();
    return balance > Decimal() ? QStringLiteral("Dr") : QStringLiteral("Cr");
}

QString plain_amount(const Decimal& d) {
    // The money format without its symbol, for the printed columns.
    QString text = format_currency(d.quantize(2), QString());
    return text.trimmed();
}

QString period_text(const AccountLedger& l) {
    return QStringLiteral("%1 to %2").arg(format_date(l.from), format_date(l.to));
}

}  // namespace

QString AccountLedgerService::balance_text(const Decimal& balance) {
    const QString amount = format_currency(balance.abs());
    const QString side = dr_cr(balance);
    return side.isEmpty() ? amount : amount + QLatin1Char(' ') + side;
}

QStringList AccountLedgerService::export_headers() {
    return {QStringLiteral("Date"),          QStringLiteral("Voucher #"),
            QStringLiteral("Voucher Type"),  QStringLiteral("Narration"),
            QStringLiteral("Other Account"), QStringLiteral("Debit (₹)"),
            QStringLiteral("Credit (₹)"),    QStringLiteral("Balance (₹)"),
            QStringLiteral("Dr/Cr")};
}

AccountLedger AccountLedgerService::open(std::int64_t company_id, std::int64_t account_id,
                                         const Date& from, const Date& to) {
    if (to < from) throw ValidationError("The period ends before it starts.");
    const Account account = AccountingService(session_).require_account(company_id, account_id);
    AccountLedger l;
    l.company_id = company_id;
    l.account_id = account.id;
    l.code = account.code;
    l.name = account.name;
    l.from = from;
    l.to = to;
    const auto before = account_sums_before(session_, company_id, account_id, from);
    const auto through = account_sums_before(session_, company_id, account_id, to.add_days(1));
    l.opening = account.opening_debit - account.opening_credit + before.debit - before.credit;
    l.period_debit = through.debit - before.debit;
    l.period_credit = through.credit - before.credit;
    l.closing = l.opening + l.period_debit - l.period_credit;
    return l;
}

std::pair<Date, Date> AccountLedgerService::year_period(std::int64_t company_id,
                                                        std::int64_t financial_year_id) {
    const auto fy = FinancialYearRepository(session_).get_by_id(financial_year_id);
    if (fy && fy->company_id == company_id) return {fy->start_date, fy->end_date};
    const Date today = Clock::current()->today();
    return {Date(today.year(), 1, 1), Date(today.year(), 12, 31)};
}

AccountLedgerPage AccountLedgerService::page(const AccountLedger& ledger,
                                             const std::optional<AccountLedgerCursor>& after,
                                             const Decimal& balance_before, int limit) {
    AccountLedgerPage out;
    // One line more than asked tells whether another page follows.
    auto lines = account_ledger_page(session_, ledger.company_id, ledger.account_id, ledger.from,
                                     ledger.to, after, limit + 1);
    const bool more = int(lines.size()) > limit;
    if (more) lines.pop_back();
    Decimal balance = balance_before;
    out.rows.reserve(lines.size());
    for (auto& line : lines) {
        balance += line.debit - line.credit;
        out.rows.push_back({std::move(line), balance});
    }
    out.balance_after = balance;
    if (more && !out.rows.empty()) {
        const auto& last = out.rows.back().line;
        out.next = AccountLedgerCursor{last.entry_date, last.entry_id, last.line_id};
    }
    return out;
}

void AccountLedgerService::for_each_row(const AccountLedger& ledger,
                                        const std::function<void(const AccountLedgerRow&)>& visit) {
    std::optional<AccountLedgerCursor> cursor;
    Decimal balance = ledger.opening;
    do {
        auto p = page(ledger, cursor, balance, BULK_PAGE);
        for (const auto& row : p.rows) visit(row);
        balance = p.balance_after;
        cursor = p.next;
    } while (cursor);
}

QList<QVariantList> AccountLedgerService::export_rows(const AccountLedger& ledger) {
    QList<QVariantList> rows;
    auto summary = [&](const QString& label, const Decimal& balance) {
        rows.push_back({format_date(ledger.from), QString(), QString(), label, QString(),
                        QVariant(), QVariant(), amount_value(balance.abs()), dr_cr(balance)});
    };
    summary(QStringLiteral("Opening Balance"), ledger.opening);
    for_each_row(ledger, [&](const AccountLedgerRow& r) {
        const auto& l = r.line;
        rows.push_back({format_date(l.entry_date), l.entry_number, l.voucher_type, l.narration,
                        l.other_account,
                        l.debit.is_zero() ? QVariant() : QVariant(amount_value(l.debit)),
                        l.credit.is_zero() ? QVariant() : QVariant(amount_value(l.credit)),
                        amount_value(r.balance.abs()), dr_cr(r.balance)});
    });
    rows.push_back({format_date(ledger.to), QString(), QString(), QStringLiteral("Closing Balance"),
                    QString(), amount_value(ledger.period_debit),
                    amount_value(ledger.period_credit), amount_value(ledger.closing.abs()),
                    dr_cr(ledger.closing)});
    return rows;
}

QString AccountLedgerService::export_to_excel(const AccountLedger& ledger, const QString& path) {
    return ExportService::export_to_excel(path, QStringLiteral("Ledger"), export_headers(),
                                          export_rows(ledger));
}

QString AccountLedgerService::export_to_csv(const AccountLedger& ledger, const QString& path) {
    return ExportService::export_to_csv(path, export_headers(), export_rows(ledger));
}

QString AccountLedgerService::print_to_pdf(const AccountLedger& ledger, const QString& path) {
    const auto company = CompanyRepository(session_).get_by_id(ledger.company_id);
    PrintedReport report;
    report.company_name = company ? company->name : QString();
    report.title = QStringLiteral("Ledger Account: %1 (%2)").arg(ledger.name, ledger.code);
    report.period = QStringLiteral("Period: %1").arg(period_text(ledger));
    report.columns = {{QStringLiteral("Date"), 50},
                      {QStringLiteral("Voucher #"), 62},
                      {QStringLiteral("Type"), 62},
                      {QStringLiteral("Narration"), 111},
                      {QStringLiteral("Other Account"), 90},
                      {QStringLiteral("Debit (₹)"), 56, true},
                      {QStringLiteral("Credit (₹)"), 56, true},
                      {QStringLiteral("Balance (₹)"), 60, true}};
    auto side_amount = [](const Decimal& d) { return d.is_zero() ? QString() : plain_amount(d); };
    auto balance_cell = [](const Decimal& b) {
        const QString side = dr_cr(b);
        return plain_amount(b.abs()) + (side.isEmpty() ? QString() : QLatin1Char(' ') + side);
    };
    report.lines.push_back({{format_date(ledger.from),
                             {},
                             {},
                             QStringLiteral("Opening Balance"),
                             {},
                             {},
                             {},
                             balance_cell(ledger.opening)},
                            ReportLineKind::TOTAL});
    for_each_row(ledger, [&](const AccountLedgerRow& r) {
        const auto& l = r.line;
        report.lines.push_back({{format_date(l.entry_date), l.entry_number, l.voucher_type,
                                 l.narration, l.other_account, side_amount(l.debit),
                                 side_amount(l.credit), balance_cell(r.balance)}});
    });
    report.lines.push_back({{format_date(ledger.to),
                             {},
                             {},
                             QStringLiteral("Closing Balance"),
                             {},
                             plain_amount(ledger.period_debit),
                             plain_amount(ledger.period_credit),
                             balance_cell(ledger.closing)},
                            ReportLineKind::TOTAL});
    write_report_pdf(path, report);
    return path;
}

std::vector<VoucherSummary> AccountLedgerService::vouchers(
    std::int64_t company_id, const std::optional<Date>& from, const std::optional<Date>& to,
    const std::optional<VoucherCursor>& after, int limit) {
    return vouchers_newest_first(session_, company_id, from, to, after, limit);
}

VoucherView AccountLedgerService::voucher(std::int64_t company_id, std::int64_t entry_id) {
    auto summary = voucher_summary(session_, company_id, entry_id);
    if (!summary) throw ValidationError("Voucher not found.");
    return {std::move(*summary), voucher_lines(session_, entry_id)};
}

}  // namespace orv
