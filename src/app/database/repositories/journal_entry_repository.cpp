#include "app/database/repositories/journal_entry_repository.h"

namespace orv {

std::optional<JournalEntry> JournalEntryRepository::get_by_entry_number(
    std::int64_t company_id, const QString& entry_number) const {
    return find_first(
        "WHERE company_id = ? AND is_deleted = 0 AND entry_number = ? ORDER BY id LIMIT 1",
        {company_id, entry_number});
}

std::vector<JournalEntry> JournalEntryRepository::get_entries_by_date_range(
    std::int64_t company_id, const Date& start_date, const Date& end_date,
    const QString& voucher_type) const {
    std::string tail =
        "WHERE company_id = ? AND is_deleted = 0 AND entry_date >= ? AND entry_date <= ?";
    DbParams params{company_id, start_date.to_qstring(), end_date.to_qstring()};
    if (!voucher_type.isEmpty()) {
        tail += " AND voucher_type = ?";
        params.push_back(voucher_type);
    }
    return find_where(tail + " ORDER BY entry_date ASC, id ASC", params);
}

std::vector<JournalLine> JournalEntryRepository::get_lines(std::int64_t entry_id) const {
    return select_records<JournalLine>(session_, "WHERE entry_id = ? ORDER BY id", {entry_id});
}

}  // namespace orv
