#include "app/database/repositories/journal_entry_repository.h"

namespace orv {

std::optional<JournalEntry> JournalEntryRepository::get_by_entry_number(
    std::int64_t company_id, const QString& entry_number) const {
    return find_first(
        "WHERE company_id = ? AND is_deleted = 0 AND entry_number = ? ORDER BY id LIMIT 1",
        {company_id, entry_number});
}

std::vector<JournalLine> JournalEntryRepository::get_lines(std::int64_t entry_id) const {
    return select_records<JournalLine>(session_, "WHERE entry_id = ? ORDER BY id", {entry_id});
}

}  // namespace orv
