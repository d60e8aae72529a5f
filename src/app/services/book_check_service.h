#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/session.h"

namespace orv {

class BookCheckQueries;

// What one run of the self-check found.
struct BookCheckReport {
    std::vector<QString> findings;
    // The kept summaries (monthly ledger totals, stock valuation states)
    // differ from the books: rebuilding them mends those findings.
    bool summaries_differ = false;
};

// Told after each step of a check: `done` of `total` steps are finished.
using BookCheckProgress = std::function<void(int done, int total)>;

// The books' self-check: the invariants every posting must keep, read back
// from the file with exact sums. No finding means the books are consistent.
class BookCheckService {
public:
    explicit BookCheckService(Session& session) : session_(session) {}

    // Reads one snapshot of the file; inside an open unit, that unit's view.
    std::vector<QString> verify_books(std::int64_t company_id);
    // The same check, telling `progress` as it goes, with whether the kept
    // summaries are among the findings.
    BookCheckReport check_books(std::int64_t company_id, const BookCheckProgress& progress = {});

    // Rebuilds every kept summary from the books, in the session's unit (the
    // caller commits). They are derived data: nothing else changes.
    void rebuild_summaries();
    // The same as a user's action: its own unit, audited as done by
    // `acting_user` (the logged-in user when left out), committed.
    void rebuild_summaries_for_user(const std::optional<QString>& acting_user = std::nullopt);

    // One kind of posted document (sales invoices, purchase bills).
    struct DocumentKind;

private:
    void check_journal(std::int64_t company_id, std::vector<QString>& findings);
    void check_account_totals(std::int64_t company_id, std::vector<QString>& findings);
    void check_trial_balance(std::int64_t company_id, std::vector<QString>& findings);
    void check_summaries(std::int64_t company_id, std::vector<QString>& findings);
    void check_month_totals(const BookCheckQueries& queries, std::int64_t company_id,
                            std::vector<QString>& findings);
    void check_stock_states(std::int64_t company_id, std::vector<QString>& findings);
    void check_payments(std::int64_t company_id, std::vector<QString>& findings);
    void check_dates_in_years(std::int64_t company_id, std::vector<QString>& findings);
    void check_documents(std::int64_t company_id, const DocumentKind& kind,
                         std::vector<QString>& findings);

    Session& session_;
};

}  // namespace orv
