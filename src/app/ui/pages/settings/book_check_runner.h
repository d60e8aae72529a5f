#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/services/book_check_service.h"

class QWidget;

namespace orv {

class Session;

// What a background run of the books' self-check gave: its report, or the
// error that stopped it.
struct BookCheckOutcome {
    std::optional<BookCheckReport> report;
    QString error;
};

// Runs the self-check of the company's books on a worker thread with its own
// session (so the window stays responsive), showing its progress in a modal
// progress dialog over `parent`, and returns when it is done. `session` only
// names the books; it is not used by the worker.
BookCheckOutcome run_book_check(QWidget* parent, Session& session, std::int64_t company_id);

}  // namespace orv
