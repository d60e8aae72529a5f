#pragma once

namespace orv {

// Makes the database file usable: creates every registered table (and index)
// that does not exist yet, adds the columns that older files lack, and logs
// where the file is. A kept summary whose totals no longer match the books
// (another program wrote past its triggers) is rebuilt. Safe to call on every
// start.
void init_db();

class Session;

// Rebuilds every kept summary from the books, inside the session's open unit.
void rebuild_kept_summaries(Session& session);

}  // namespace orv
