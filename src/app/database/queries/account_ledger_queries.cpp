#include "app/database/queries/account_ledger_queries.h"

#include <algorithm>
#include <map>
#include <string>

#include "app/database/column_types.h"
#include "app/database/exact_sum.h"

namespace orv {
namespace {

// Up to this many lines an account's ledger is read through the account's own
// lines and sorted; a busier account is read in date order through the
// vouchers' date index, which stops as soon as a page is full.
constexpr int FEW_LINES = 2000;

bool has_many_lines(Session& session, std::int64_t account_id) {
    const auto n = value_as_int(
        session.scalar("SELECT COUNT(*) FROM (SELECT 1 FROM journal_lines WHERE account_id = ? "
                       "LIMIT ?)",
                       {account_id, std::int64_t(FEW_LINES + 1)}));
    return n.value_or(0) > FEW_LINES;
}

// The first month at or after `month` in which the account has lines, from
// the monthly summary; none when there is no later activity.
std::optional<Date> first_active_month(Session& session, std::int64_t account_id,
                                       const Date& from) {
    const auto month = value_as_text(
        session.scalar("SELECT month FROM ledger_month_totals WHERE account_id = ? AND month >= ? "
                       "ORDER BY month LIMIT 1",
                       {account_id, from.to_qstring().left(7)}));
    if (!month) return std::nullopt;
    const auto start = Date::parse_iso(*month + QStringLiteral("-01"));
    if (!start) return std::nullopt;
    return std::max(*start, from);
}

// The account's live, posted lines in [from, to]. The join order is forced
// (CROSS JOIN) so that SQLite walks the index chosen above; walking by date,
// the unary plus keeps it from looking up the voucher's lines through the
// account's index, which would read every line of the account per voucher.
std::string line_source(bool by_date) {
    return by_date ? " FROM journal_entries e CROSS JOIN journal_lines l ON l.entry_id = e.id "
                     "WHERE +l.account_id = ?"
                   : " FROM journal_lines l CROSS JOIN journal_entries e ON e.id = l.entry_id "
                     "WHERE l.account_id = ?";
}

const char* const LINE_FILTER =
    " AND e.company_id = ? AND e.entry_date >= ? AND e.entry_date <= ? AND e.is_deleted = 0 AND "
    "e.is_posted = 1";

DebitCredit line_sums(Session& session, std::int64_t company_id, std::int64_t account_id,
                      const Date& from, const Date& to) {
    DebitCredit out;
    if (to < from) return out;
    const auto row =
        session.query_one("SELECT " + exact_sum_sql("l.debit") + ", " + exact_sum_sql("l.credit") +
                              line_source(has_many_lines(session, account_id)) + LINE_FILTER,
                          {account_id, company_id, from.to_qstring(), to.to_qstring()});
    if (row) {
        out.debit = decimal_from_e4((*row)[0]);
        out.credit = decimal_from_e4((*row)[1]);
    }
    return out;
}

// "Name", or "Name (+2 more)" when the other side has several accounts: the
// largest amount first.
void fill_other_sides(Session& session, std::vector<AccountLedgerLine>& lines,
                      std::int64_t account_id) {
    if (lines.empty()) return;
    std::vector<std::int64_t> entries;
    for (const auto& l : lines) entries.push_back(l.entry_id);
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    std::string marks;
    DbParams params;
    for (const auto id : entries) {
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(id);
    }
    struct Side {
        std::int64_t account_id;
        QString name;
        Decimal debit;
        Decimal credit;
    };
    std::map<std::int64_t, std::vector<Side>> by_entry;
    session.for_each(
        "SELECT l.entry_id, l.account_id, a.name, l.debit, l.credit FROM journal_lines l JOIN "
        "accounts a ON a.id = l.account_id WHERE l.entry_id IN (" +
            marks + ") ORDER BY l.entry_id, l.id",
        params, [&](const DbRow& r) {
            by_entry[r.int_at(0)].push_back(
                {r.int_at(1), r.text_at(2), decimal_from_db(r[3], 4), decimal_from_db(r[4], 4)});
            return true;
        });
    for (auto& line : lines) {
        const bool debit_side = line.debit > line.credit;
        // Amount per other account on the opposite side, in posting order.
        std::vector<std::pair<QString, Decimal>> others;
        for (const auto& s : by_entry[line.entry_id]) {
            if (s.account_id == account_id) continue;
            const Decimal amount = debit_side ? s.credit - s.debit : s.debit - s.credit;
            if (amount <= Decimal()) continue;
            auto it = std::find_if(others.begin(), others.end(),
                                   [&](const auto& o) { return o.first == s.name; });
            if (it == others.end()) {
                others.emplace_back(s.name, amount);
            } else {
                it->second += amount;
            }
        }
        std::stable_sort(others.begin(), others.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        if (others.empty()) {
            line.other_account = QStringLiteral("-");
        } else if (others.size() == 1) {
            line.other_account = others.front().first;
        } else {
            line.other_account =
                QStringLiteral("%1 (+%2 more)").arg(others.front().first).arg(others.size() - 1);
        }
    }
}

}  // namespace

DebitCredit account_sums_before(Session& session, std::int64_t company_id, std::int64_t account_id,
                                const Date& before) {
    DebitCredit out;
    const Date month_start(before.year(), before.month(), 1);
    const auto months = session.query_one(
        "SELECT SUM(t.debit_e4), SUM(t.credit_e4) FROM accounts a JOIN ledger_month_totals t ON "
        "t.account_id = a.id WHERE a.id = ? AND a.company_id = ? AND t.month < ?",
        {account_id, company_id, month_start.to_qstring().left(7)});
    if (months) {
        out.debit = decimal_from_e4((*months)[0]);
        out.credit = decimal_from_e4((*months)[1]);
    }
    if (before.day() > 1) {
        const auto days =
            line_sums(session, company_id, account_id, month_start, before.add_days(-1));
        out.debit += days.debit;
        out.credit += days.credit;
    }
    return out;
}

std::vector<AccountLedgerLine> account_ledger_page(Session& session, std::int64_t company_id,
                                                   std::int64_t account_id, const Date& from,
                                                   const Date& to,
                                                   const std::optional<AccountLedgerCursor>& after,
                                                   int limit) {
    std::vector<AccountLedgerLine> out;
    if (limit <= 0) return out;
    Date start = after ? std::max(from, after->entry_date) : from;
    const bool by_date = has_many_lines(session, account_id);
    if (by_date) {
        // Months without a line of the account are skipped, not walked through.
        const auto active = first_active_month(session, account_id, start);
        if (!active) return out;
        start = *active;
    }
    if (to < start) return out;
    std::string sql =
        "SELECT l.id, e.id, e.entry_date, e.entry_number, e.voucher_type, "
        "coalesce(nullif(l.narration, ''), e.narration), l.debit, l.credit" +
        line_source(by_date) + LINE_FILTER;
    DbParams params{account_id, company_id, start.to_qstring(), to.to_qstring()};
    if (after) {
        sql +=
            " AND (e.entry_date > ? OR (e.entry_date = ? AND (e.id > ? OR (e.id = ? AND l.id > "
            "?))))";
        const QString d = after->entry_date.to_qstring();
        params.insert(params.end(), {d, d, after->entry_id, after->entry_id, after->line_id});
    }
    sql += " ORDER BY e.entry_date, e.id, l.id LIMIT ?";
    params.push_back(std::int64_t(limit));
    session.for_each(sql, params, [&](const DbRow& r) {
        AccountLedgerLine line;
        line.line_id = r.int_at(0);
        line.entry_id = r.int_at(1);
        line.entry_date = Date::parse_iso(r.text_at(2)).value_or(Date());
        line.entry_number = r.text_at(3);
        line.voucher_type = r.text_at(4);
        line.narration = r.text_at(5);
        line.debit = decimal_from_db(r[6], 4);
        line.credit = decimal_from_db(r[7], 4);
        out.push_back(std::move(line));
        return true;
    });
    fill_other_sides(session, out, account_id);
    return out;
}

}  // namespace orv
