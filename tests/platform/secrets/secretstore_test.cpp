#include "platform/secrets/tkeychainsecretstore.h"
#include "platform/secrets/tmemorysecretstore.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Both stores behave alike for their callers.
void exerciseStore(TSecretStore &store)
{
    EXPECT_EQ(store.ReadSecret("alice/Cloud Account ID"), std::nullopt);
    EXPECT_TRUE(store.WriteSecret("alice/Cloud Account ID", "k1"));
    EXPECT_TRUE(store.WriteSecret("bob/Cloud Account ID", "k2"));
    EXPECT_EQ(store.ReadSecret("alice/Cloud Account ID"), "k1");
    EXPECT_TRUE(store.WriteSecret("alice/Cloud Account ID", ""));
    EXPECT_EQ(store.ReadSecret("alice/Cloud Account ID"), "");
    EXPECT_TRUE(store.DeleteSecret("alice/Cloud Account ID"));
    EXPECT_TRUE(store.DeleteSecret("never stored"));
    EXPECT_EQ(store.ReadSecret("alice/Cloud Account ID"), std::nullopt);
    EXPECT_EQ(store.ReadSecret("bob/Cloud Account ID"), "k2");
}

} // namespace

TEST(TMemorySecretStore, KeepsSecretsByKey)
{
    TMemorySecretStore store;
    exerciseStore(store);
    EXPECT_FALSE(static_cast<const TSecretStore &>(store).isSessionOnly());
}

TEST(TKeychainSecretStore, WithoutAKeyringKeepsSecretsForTheSession)
{
    // No session bus, so no keyring can answer.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orlix-test-bus");
    {
        TKeychainSecretStore store("Orlix test", std::chrono::seconds(5));
        exerciseStore(store);
        // Callers that know only the interface hear it too.
        EXPECT_TRUE(static_cast<const TSecretStore &>(store).isSessionOnly());
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv); // the keyring's jobs run in its event loop
    return RUN_ALL_TESTS();
}
