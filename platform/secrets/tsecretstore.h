#pragma once
// Where the program keeps secrets (a cloud account's secret key): never in the
// settings file, never in a log. Keys are plain names chosen by the caller.

#include <QString>

#include <optional>

class TSecretStore
{
public:
    virtual ~TSecretStore();

    // The stored secret, or nothing when none is stored under the key.
    virtual std::optional<QString> ReadSecret(const QString &key) = 0;
    // False when the secret could not be kept.
    virtual bool WriteSecret(const QString &key, const QString &secret) = 0;
    // Removing a key that holds nothing succeeds.
    virtual bool DeleteSecret(const QString &key) = 0;
    // True when what is written now lasts only until the program ends (no
    // keyring took it).
    virtual bool isSessionOnly() const;
};

// The process's store: the desktop's keyring, kept for the session only when
// no keyring answers.
TSecretStore &DefaultSecretStore();
