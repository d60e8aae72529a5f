#include "app/services/keychain_credential_store.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include <qt6keychain/keychain.h>
#include <QObject>
#include <QThread>

namespace orv {
namespace {

struct PendingReply {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    CredentialStore::Reply reply;
};

CredentialStore::Reply reply_of(QKeychain::Job* job, bool reads_value) {
    CredentialStore::Reply r;
    switch (job->error()) {
        case QKeychain::NoError:
            r.status = CredentialStore::Status::OK;
            if (reads_value) {
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job)) {
                    r.value = read->textData();
                }
            }
            break;
        case QKeychain::EntryNotFound:
            r.status = CredentialStore::Status::NOT_FOUND;
            r.error = job->errorString();
            break;
        default:
            r.status = CredentialStore::Status::FAILED;
            r.error = job->errorString();
            break;
    }
    return r;
}

// The thread every keychain job runs on, started on first use and kept for the
// life of the process (never destroyed: a job stuck in the system store must
// not make its destruction hang or abort the program at exit).
QObject* keychain_context() {
    static QObject* context = [] {
        auto* thread = new QThread();
        thread->setObjectName(QStringLiteral("credential-store"));
        auto* ctx = new QObject();
        ctx->moveToThread(thread);
        thread->start();
        return ctx;
    }();
    return context;
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(std::chrono::milliseconds timeout)
    : timeout_(timeout) {}

CredentialStore::Reply KeychainCredentialStore::run(
    const std::function<QKeychain::Job*()>& make_job, bool reads_value) {
    auto pending = std::make_shared<PendingReply>();
    QMetaObject::invokeMethod(
        keychain_context(),
        [make_job, pending, reads_value] {
            QKeychain::Job* job = make_job();
            job->setAutoDelete(true);
            QObject::connect(job, &QKeychain::Job::finished, job,
                             [pending, reads_value](QKeychain::Job* j) {
                                 std::lock_guard l(pending->mutex);
                                 pending->reply = reply_of(j, reads_value);
                                 pending->done = true;
                                 pending->done_cv.notify_all();
                             });
            job->start();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    if (!pending->done_cv.wait_for(lock, timeout_, [&] { return pending->done; })) {
        Reply r;
        r.status = Status::FAILED;
        r.error = QStringLiteral("The system credential store did not answer within %1 seconds")
                      .arg(double(timeout_.count()) / 1000.0);
        return r;
    }
    return pending->reply;
}

CredentialStore::Reply KeychainCredentialStore::read(const QString& service, const QString& key) {
    return run(
        [service, key]() -> QKeychain::Job* {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(key);
            return job;
        },
        true);
}

CredentialStore::Reply KeychainCredentialStore::write(const QString& service, const QString& key,
                                                      const QString& value) {
    return run(
        [service, key, value]() -> QKeychain::Job* {
            auto* job = new QKeychain::WritePasswordJob(service);
            job->setKey(key);
            job->setTextData(value);
            return job;
        },
        false);
}

CredentialStore::Reply KeychainCredentialStore::remove(const QString& service, const QString& key) {
    return run(
        [service, key]() -> QKeychain::Job* {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(key);
            return job;
        },
        false);
}

}  // namespace orv
