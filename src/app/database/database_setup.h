#pragma once

namespace orv {

// Makes the database file usable: creates every registered table (and index)
// that does not exist yet, adds the columns that older files lack, and logs
// where the file is. Safe to call on every start.
void init_db();

}  // namespace orv
