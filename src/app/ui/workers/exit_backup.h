#pragma once

#include <cstdint>

#include <QString>

class QWidget;

namespace orv {

class SecurityVault;

// Waits, under a modal progress that offers no cancel, until the long
// operations of RunningOperations have finished: closing the program never
// kills a backup or a restore half way. Returns at once when none runs.
void wait_for_running_operations(QWidget* parent);

// The local backup made when the program closes: on a thread of its own so
// the window keeps painting, its progress shown. A failure is said in a box;
// the caller closes either way. `vault` null: the process's vault.
bool make_exit_backup(QWidget* parent, const QString& company_code, std::int64_t company_id,
                      const QString& user_name, SecurityVault* vault = nullptr);

}  // namespace orv
