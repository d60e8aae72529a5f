/*
 * Keeps the list of long-running threads, each with a label and its latest progress text, held
 * through a QPointer so a deleted thread reads as null. track, set_progress and forget edit the
 * list and emit changed; busy and describe read it. wait_all spins short event loops woken by
 * changed until busy turns false.
 */
#include "app/ui/workers/running_operations.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace orv {

RunningOperations& RunningOperations::instance() {
    static RunningOperations operations;
    return operations;
}

void RunningOperations::track(QThread* thread, const QString& what) {
    if (thread == nullptr || thread->isFinished()) return;
    entries_.push_back(Entry{thread, what, {}});
    // With this as context, the lambda runs queued on the registry's thread even though finished
    // is emitted from the worker.
    connect(thread, &QThread::finished, this, [this, thread] { forget(thread); });
    emit changed();
}

void RunningOperations::set_progress(QThread* thread, const QString& text) {
    for (auto& entry : entries_) {
        // Emits only on a real change, so wait_all is not woken for nothing.
        if (entry.thread == thread && entry.progress != text) {
            entry.progress = text;
            emit changed();
        }
    }
}

void RunningOperations::forget(QThread* thread) {
    const auto before = entries_.size();
    std::erase_if(entries_, [thread](const Entry& entry) {
        // Entries whose thread was already deleted are dropped along the way.
        return entry.thread.isNull() || entry.thread == thread;
    });
    if (entries_.size() != before) emit changed();
}

bool RunningOperations::busy() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& entry) {
        return !entry.thread.isNull() && !entry.thread->isFinished();
    });
}

std::vector<QString> RunningOperations::describe() const {
    std::vector<QString> lines;
    for (const auto& entry : entries_) {
        if (entry.thread.isNull() || entry.thread->isFinished()) continue;
        lines.push_back(entry.progress.isEmpty() ? entry.what : entry.progress);
    }
    return lines;
}

void RunningOperations::wait_all(const std::function<void(const std::vector<QString>&)>& show) {
    std::vector<QString> shown;
    while (busy()) {
        const auto lines = describe();
        // The callback gets a list only when it differs from the last one shown.
        if (show && lines != shown) {
            show(lines);
            shown = lines;
        }
        // Woken by any change or, at the latest, a quarter second later (a
        // thread that ends between the check and the wait).
        QEventLoop loop;
        const auto connection =
            connect(this, &RunningOperations::changed, &loop, &QEventLoop::quit);
        QTimer::singleShot(250, &loop, &QEventLoop::quit);
        loop.exec();
        disconnect(connection);
    }
    // A thread can finish before its queued forget has run; such leftovers are pruned here.
    std::erase_if(entries_, [](const Entry& entry) {
        return entry.thread.isNull() || entry.thread->isFinished();
    });
}

}  // namespace orv
