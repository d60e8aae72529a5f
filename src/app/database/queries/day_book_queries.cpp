#include "app/database/queries/day_book_queries.h"

#include <string>

#include "app/database/column_types.h"

namespace orv {
namespace {

const char* const SUMMARY_COLUMNS =
    "SELECT id, entry_date, entry_number, voucher_type, reference_number, narration, "
    "total_debit, total_credit FROM journal_entries ";

VoucherSummary summary_from(const DbRow& r) {
    VoucherSummary v;
    v.id = r.int_at(0);
    v.entry_date = Date::parse_iso(r.text_at(1)).value_or(Date());
    v.entry_number = r.text_at(2);
    v.voucher_type = r.text_at(3);
    v.reference_number = value_as_text(r[4]);
    v.narration = value_as_text(r[5]);
    v.total_debit = decimal_from_db(r[6], 4);
    v.total_credit = decimal_from_db(r[7], 4);
    return v;
}

}  // namespace

std::vector<VoucherSummary> vouchers_newest_first(Session& session, std::int64_t company_id,
                                                  const std::optional<Date>& from,
                                                  const std::optional<Date>& to,
                                                  const std::optional<VoucherCursor>& after,
                                                  int limit) {
    std::vector<VoucherSummary> out;
    if (limit <= 0) return out;
    // Walks ix_journal_entries_company_date backwards and stops at the limit.
    std::string sql = std::string(SUMMARY_COLUMNS) + "WHERE company_id = ? AND is_deleted = 0";
    DbParams params{company_id};
    if (from) {
        sql += " AND entry_date >= ?";
        params.push_back(from->to_qstring());
    }
    std::optional<Date> upper = to;
    if (after && (!upper || after->entry_date < *upper)) upper = after->entry_date;
    if (upper) {
        sql += " AND entry_date <= ?";
        params.push_back(upper->to_qstring());
    }
    if (after) {
        sql += " AND (entry_date < ? OR (entry_date = ? AND id < ?))";
        const QString d = after->entry_date.to_qstring();
        params.insert(params.end(), {d, d, after->id});
    }
    sql += " ORDER BY entry_date DESC, id DESC LIMIT ?";
    params.push_back(std::int64_t(limit));
    session.for_each(sql, params, [&](const DbRow& r) {
        out.push_back(summary_from(r));
        return true;
    });
    return out;
}

std::optional<VoucherSummary> voucher_summary(Session& session, std::int64_t company_id,
                                              std::int64_t entry_id) {
    const auto row = session.query_one(
        std::string(SUMMARY_COLUMNS) + "WHERE id = ? AND company_id = ?", {entry_id, company_id});
    if (!row) return std::nullopt;
    return summary_from(*row);
}

std::vector<VoucherLineView> voucher_lines(Session& session, std::int64_t entry_id) {
    std::vector<VoucherLineView> out;
    session.for_each(
        "SELECT l.id, l.account_id, a.code, a.name, l.debit, l.credit, l.narration FROM "
        "journal_lines l LEFT JOIN accounts a ON a.id = l.account_id WHERE l.entry_id = ? ORDER "
        "BY l.id",
        {entry_id}, [&](const DbRow& r) {
            out.push_back({r.int_at(0), r.int_at(1), r.text_at(2), r.text_at(3),
                           decimal_from_db(r[4], 4), decimal_from_db(r[5], 4),
                           value_as_text(r[6])});
            return true;
        });
    return out;
}

}  // namespace orv
