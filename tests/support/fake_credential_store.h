#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "app/services/credential_store.h"

namespace orv::test {

// An in-memory credential store whose reads, writes and removals can be made to fail.
class FakeCredentialStore : public CredentialStore {
public:
    std::atomic<bool> fail_reads{false};
    std::atomic<bool> fail_writes{false};
    std::atomic<bool> fail_removes{false};
    std::atomic<int> writes{0};
    std::chrono::milliseconds delay{0};  // makes races likely

    Reply read(const QString& service, const QString& key) override {
        pause();
        std::lock_guard lock(mutex_);
        if (fail_reads) return {Status::FAILED, {}, "store unavailable"};
        auto it = entries_.find(service + "/" + key);
        if (it == entries_.end()) return {Status::NOT_FOUND, {}, "no entry"};
        return {Status::OK, it->second, {}};
    }
    Reply write(const QString& service, const QString& key, const QString& value) override {
        pause();
        std::lock_guard lock(mutex_);
        if (fail_writes) return {Status::FAILED, {}, "store unavailable"};
        ++writes;
        entries_[service + "/" + key] = value;
        return {Status::OK, {}, {}};
    }
    Reply remove(const QString& service, const QString& key) override {
        std::lock_guard lock(mutex_);
        if (fail_removes) return {Status::FAILED, {}, "store unavailable"};
        if (entries_.erase(service + "/" + key) == 0) return {Status::NOT_FOUND, {}, "no entry"};
        return {Status::OK, {}, {}};
    }

    std::optional<QString> entry(const QString& key) {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(QStringLiteral("Orvessa_ERP/") + key);
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }
    void put(const QString& key, const QString& value) {
        std::lock_guard lock(mutex_);
        entries_[QStringLiteral("Orvessa_ERP/") + key] = value;
    }

private:
    void pause() const {
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
    }
    std::mutex mutex_;
    std::map<QString, QString> entries_;
};

}  // namespace orv::test
