#pragma once

#include "app/ui/pages/page_registry.h"

namespace orv {

class Session;

// After a restore replaced the books under the running program: `session`
// lets go of the old file, and the restored one is brought up to this
// version's tables and open-time fixes as at start-up.
void reopen_books_after_restore(Session& session);

// What start-up does once the database is ready: the first-run wizard when no
// company exists, the login, the main window for the first active company and
// its year, and the event loop. Logout returns to the login; the process's
// exit code is the result of run().
class StartupSequence {
public:
    explicit StartupSequence(Session& session, PageRegistry registry = PageRegistry::standard())
        : session_(session), registry_(std::move(registry)) {}

    int run();

private:
    Session& session_;
    PageRegistry registry_;
};

}  // namespace orv
