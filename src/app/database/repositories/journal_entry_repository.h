#pragma once

#include "app/database/models/account.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class JournalEntryRepository : public BaseRepository<JournalEntry> {
public:
    using BaseRepository::BaseRepository;
    std::optional<JournalEntry> get_by_entry_number(std::int64_t company_id,
                                                    const QString& entry_number) const;
    // Both ends included; entry date then id ascending.
    std::vector<JournalEntry> get_entries_by_date_range(std::int64_t company_id,
                                                        const Date& start_date,
                                                        const Date& end_date,
                                                        const QString& voucher_type = {}) const;
    std::vector<JournalLine> get_lines(std::int64_t entry_id) const;
};

}  // namespace orv
