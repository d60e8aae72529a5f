#pragma once

#include "app/database/models/account.h"
#include "app/database/repositories/base_repository.h"

namespace orv {

class JournalEntryRepository : public BaseRepository<JournalEntry> {
public:
    using BaseRepository::BaseRepository;
    std::optional<JournalEntry> get_by_entry_number(std::int64_t company_id,
                                                    const QString& entry_number) const;
    std::vector<JournalLine> get_lines(std::int64_t entry_id) const;
};

}  // namespace orv
