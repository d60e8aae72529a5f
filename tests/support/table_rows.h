#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "app/database/session.h"

namespace orv::test {

// How many rows every table of the data model (summaries included) holds, by
// table name: two snapshots are equal only when nothing was added or removed.
std::map<std::string, std::int64_t> rows_per_table(Session& session);

}  // namespace orv::test
