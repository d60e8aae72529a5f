#pragma once

#include "app/database/session.h"

namespace orv {

// For the few operations that are durable on their own (login, the first
// administrator, switching the year): they commit only when they opened the
// unit themselves; called inside a caller's open unit they join it, so that a
// larger action (the first-run wizard) stays one atomic unit.
class UnitOfWork {
public:
    explicit UnitOfWork(Session& session) : session_(session), owned_(!session.in_transaction()) {}
    ~UnitOfWork() {
        if (owned_ && !done_) {
            try {
                session_.rollback();
            } catch (...) {
            }
        }
    }
    UnitOfWork(const UnitOfWork&) = delete;
    UnitOfWork& operator=(const UnitOfWork&) = delete;

    void commit() {
        done_ = true;
        if (owned_) session_.commit();
    }
    bool owned() const { return owned_; }

private:
    Session& session_;
    bool owned_;
    bool done_ = false;
};

}  // namespace orv
