#pragma once

namespace orv {

// Registers the report summaries (their tables and the triggers that maintain them).
void register_ledger_summaries();

}  // namespace orv
