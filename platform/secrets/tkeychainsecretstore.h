#pragma once
// Secrets in the desktop's keyring (the freedesktop Secret Service or the
// desktop's wallet). When no keyring answers, the store keeps its secrets in
// memory for the rest of the session; it never falls back to a plain file.

#include "platform/secrets/tmemorysecretstore.h"

#include <atomic>
#include <chrono>
#include <functional>

class QEventLoop;

class TKeychainSecretStore final : public TSecretStore
{
public:
    // service: the name the secrets are filed under in the keyring.
    explicit TKeychainSecretStore(const QString &service,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

    std::optional<QString> ReadSecret(const QString &key) override;
    bool WriteSecret(const QString &key, const QString &secret) override;
    bool DeleteSecret(const QString &key) override;

    // True once the keyring failed to answer and the session store took over.
    bool isSessionOnly() const override { return m_sessionOnly; }

    // How the store waits for the keyring's answer in a nested event loop:
    // the program's windows set their guard (the window whose handler asked
    // stands until the answer is in); an empty waiter runs the loop itself.
    using Waiter = std::function<void(QEventLoop &loop)>;
    static void SetWaiter(Waiter waiter);

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
    std::atomic<bool> m_sessionOnly = false;
    TMemorySecretStore m_session;
};
