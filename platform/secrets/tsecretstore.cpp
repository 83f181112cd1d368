#include "platform/secrets/tsecretstore.h"

#include "platform/secrets/tkeychainsecretstore.h"

TSecretStore::~TSecretStore() = default;

bool TSecretStore::isSessionOnly() const
{
    return false;
}

TSecretStore &DefaultSecretStore()
{
    static TKeychainSecretStore store(QStringLiteral("Orlix"));
    return store;
}
