#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

class QThread;

namespace orv {

// The long operations of this process that must be allowed to finish before
// it exits or reopens its books: backups and restores started from the backup
// dialog, the scheduler's backup job, the backup made when the main window
// closes. A thread registers itself when it starts and is forgotten when it
// finishes; the main window asks before it closes and waits, with progress
// shown, instead of killing the work. Interface thread only.
class RunningOperations : public QObject {
    Q_OBJECT
public:
    static RunningOperations& instance();

    // Remembers `thread` under `what` (e.g. "Backing up the books...") until
    // its QThread::finished. A thread already finished is not remembered.
    void track(QThread* thread, const QString& what);
    // The latest progress text of a tracked thread, shown while waiting for it.
    void set_progress(QThread* thread, const QString& text);

    bool busy() const;
    // One line per running operation: its progress text, else its label.
    std::vector<QString> describe() const;

    // Returns when no tracked thread is running, processing events meanwhile
    // so their signals are delivered; `show` is called with describe() each
    // time it changes. Never kills a thread.
    void wait_all(const std::function<void(const std::vector<QString>&)>& show = {});

signals:
    void changed();

private:
    RunningOperations() = default;
    struct Entry {
        QPointer<QThread> thread;
        QString what;
        QString progress;
    };
    void forget(QThread* thread);
    std::vector<Entry> entries_;
};

}  // namespace orv
