#pragma once

#include <chrono>
#include <functional>

#include "app/services/credential_store.h"

namespace QKeychain {
class Job;
}

namespace orv {

// The system credential store through QtKeychain (Secret Service or KWallet on
// Linux, the Credential Manager on Windows, the Keychain on macOS).
//
// The jobs run one after another on one thread of the process with its own
// event loop (QtKeychain's job queue must stay on one thread), so callers on
// any thread, workers included, simply wait for the answer, never longer than
// `timeout`: a keyring that shows an unlock prompt nobody answers makes the
// call fail instead of hanging the backup.
class KeychainCredentialStore : public CredentialStore {
public:
    explicit KeychainCredentialStore(std::chrono::milliseconds timeout = std::chrono::seconds(15));

    Reply read(const QString& service, const QString& key) override;
    Reply write(const QString& service, const QString& key, const QString& value) override;
    Reply remove(const QString& service, const QString& key) override;

private:
    Reply run(const std::function<QKeychain::Job*()>& make_job, bool reads_value);

    std::chrono::milliseconds timeout_;
};

}  // namespace orv
