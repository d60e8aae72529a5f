#include "app/database/queries/ledger_queries.h"

#include <string>

#include "app/database/column_types.h"
#include "app/database/exact_sum.h"

namespace orv {

std::vector<LedgerAccount> ledger_accounts(Session& session, std::int64_t company_id) {
    std::vector<LedgerAccount> out;
    session.for_each(
        "SELECT a.id, a.code, a.name, g.name, g.nature, a.opening_debit, a.opening_credit, "
        "g.sub_type FROM accounts a LEFT JOIN account_groups g ON g.id = a.group_id WHERE "
        "a.company_id = ? AND a.is_deleted = 0 ORDER BY a.id",
        {company_id}, [&](const DbRow& r) {
            out.push_back({r.int_at(0), r.text_at(1), r.text_at(2), r.text_at(3), r.text_at(4),
                           decimal_from_db(r[5], 4), decimal_from_db(r[6], 4), r.text_at(7)});
            return true;
        });
    return out;
}

std::map<std::int64_t, DebitCredit> posted_sums_by_account(Session& session,
                                                           std::int64_t company_id,
                                                           std::optional<Date> from,
                                                           std::optional<Date> to) {
    std::map<std::int64_t, DebitCredit> out;
    auto add = [&out](const DbRow& r) {
        auto& sums = out[r.int_at(0)];
        sums.debit += decimal_from_e4(r[1]);
        sums.credit += decimal_from_e4(r[2]);
        return true;
    };
    // Journal lines of live, posted vouchers dated within [a, b].
    auto lines = [&](const Date& a, const Date& b) {
        session.for_each("SELECT l.account_id, " + exact_sum_sql("l.debit") + ", " +
                             exact_sum_sql("l.credit") +
                             " FROM journal_entries e JOIN journal_lines l ON l.entry_id = e.id "
                             "WHERE e.company_id = ? AND e.is_deleted = 0 AND e.is_posted = 1 AND "
                             "e.entry_date >= ? AND e.entry_date <= ? GROUP BY l.account_id",
                         {company_id, a.to_qstring(), b.to_qstring()}, add);
    };
    auto month_key = [](const Date& d) { return d.to_qstring().left(7); };
    auto last_day = [](const Date& d) {
        return Date(d.year(), d.month(), 1).add_months(1).add_days(-1);
    };

    if (from && to && from->year() == to->year() && from->month() == to->month() &&
        !(from->day() == 1 && *to == last_day(*to))) {
        if (*from <= *to) lines(*from, *to);
        return out;
    }
    std::optional<QString> first_month, last_month;
    if (from) {
        if (from->day() == 1) {
            first_month = month_key(*from);
        } else {
            lines(*from, last_day(*from));
            first_month = month_key(Date(from->year(), from->month(), 1).add_months(1));
        }
    }
    if (to) {
        if (*to == last_day(*to)) {
            last_month = month_key(*to);
        } else {
            lines(Date(to->year(), to->month(), 1), *to);
            last_month = month_key(Date(to->year(), to->month(), 1).add_months(-1));
        }
    }
    std::string sql =
        "SELECT t.account_id, SUM(t.debit_e4), SUM(t.credit_e4) FROM accounts a JOIN "
        "ledger_month_totals t ON t.account_id = a.id WHERE a.company_id = ?";
    DbParams params{company_id};
    if (first_month) {
        sql += " AND t.month >= ?";
        params.push_back(*first_month);
    }
    if (last_month) {
        sql += " AND t.month <= ?";
        params.push_back(*last_month);
    }
    if (!(first_month && last_month && *first_month > *last_month)) {
        session.for_each(sql + " GROUP BY t.account_id", params, add);
    }
    return out;
}

std::vector<NatureSums> income_and_expense_sums(Session& session, std::int64_t company_id) {
    std::vector<NatureSums> out;
    // Only the income and expense accounts' summary rows are read.
    session.for_each(
        "SELECT g.nature, SUM(t.debit_e4), SUM(t.credit_e4) FROM accounts a JOIN account_groups g "
        "ON g.id = a.group_id JOIN ledger_month_totals t ON t.account_id = a.id WHERE a.company_id "
        "= ? AND a.is_deleted = 0 AND g.nature IN ('Income', 'Expense') GROUP BY g.nature",
        {company_id}, [&out](const DbRow& r) {
            out.push_back({r.text_at(0), decimal_from_e4(r[1]), decimal_from_e4(r[2])});
            return true;
        });
    return out;
}

}  // namespace orv
