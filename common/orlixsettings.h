#pragma once
// The program's settings key "Orlix": the per-user section rule, the main
// window's stored values with their defaults, the login's user list, and the
// two default folders created at every start. Secrets (the cloud account's
// key) go to the secret store, never into the settings file.

#include "platform/secrets/tsecretstore.h"
#include "platform/settings/tregistryinifile.h"

#include <QString>
#include <QStringList>

// The folders used when no stored folder exists.
struct TDefaultFolders
{
    QString dataFolder;   // "QEL" in the user's Documents folder
    QString scriptFolder; // "QEL" in the user's local application-data folder
};

// The values the main window reads at creation and writes at close.
struct TMainSettings
{
    QString dataDirectory;
    QString scriptDirectory;
    int windowBrightness = 50;
    QString blogURL;
    QString vbScriptHelpPath;
    bool bLocalMatlabServer = true;
    QString remoteMatlabServer;
    bool bVerboseTIFF = false;
    bool bVerboseMotionCorrection = false;
    QString cloudServiceName = QStringLiteral("S3");
    QString cloudAccountName;
    QString cloudAccountID; // the account's secret key; kept in the secret store

    bool operator==(const TMainSettings &) const = default;
};

class TOrlixSettings
{
public:
    // Opens the key "Orlix" for userName; an empty name means the values
    // that lie directly in the key (an automation start).
    explicit TOrlixSettings(const QString &userName, TSecretStore &secrets = DefaultSecretStore());
    TOrlixSettings(TRegistryIniFile ini, const QString &userName, TSecretStore &secrets);

    TRegistryIniFile &ini() { return m_ini; }
    // The section of the per-user values ("" for the key itself).
    const QString &userSection() const { return m_user; }

    // A name the login may accept: not empty and without "/" or "\", which
    // would turn the per-user section into the key itself or a nested one.
    static bool IsValidUserName(const QString &name);

    // Creates both default folders (with missing parents) and returns them.
    // Documents comes from the user's XDG folders, the local application data
    // is the generic data folder ($XDG_DATA_HOME, ~/.local/share).
    static TDefaultFolders CreateDefaultFolders();

    // Reads the main window's values: missing ones take their defaults, a
    // stored folder that does not exist is replaced by the default one,
    // "Window Brightness" below 10 reads as 10 and a help path naming no file
    // becomes "SCRIPT56.CHM" in the current directory. The account's secret
    // key is read as ReadCloudAccountID reads it, or with CloudSecret::Later
    // not at all (cloudAccountID stays empty): the secret store may answer
    // only after a round trip to the desktop's keyring.
    enum class CloudSecret { Read, Later };
    TMainSettings ReadMainSettings(const TDefaultFolders &defaults,
                                   CloudSecret secret = CloudSecret::Read);
    // The account's secret key from the secret store. An account key still
    // found in the settings file moves into the secret store.
    QString ReadCloudAccountID();
    // Writes the main window's values at close (all but "Blog URL") and
    // "Last User" := the user name. False when the file or the secret could
    // not be written.
    bool WriteMainSettings(const TMainSettings &values);
    // Keeps the account's secret at once (when the settings dialog's OK is
    // pressed). False when no keyring took it and it lasts only until the
    // program ends; it never goes to the settings file.
    bool KeepCloudSecret(const QString &secret);
    // The lab notebook's value.
    bool WriteBlogURL(const QString &url);

    // The login's list: values "1", "2", ... of "Users", up to the first
    // missing or empty one.
    QStringList ReadUsers() const;
    QString ReadLastUser() const;
    // Appends the name as the next numbered value (of the list the file holds
    // when it is saved; a name the list holds by then is not added again)
    // and makes it "Last User".
    bool AddUser(const QString &name);

private:
    QString secretKey() const;

    TRegistryIniFile m_ini;
    QString m_user;
    TSecretStore &m_secrets;
};

// The error box's text for values that could not be written to ini's file:
// which file and why ("No space left on device"). Every window that keeps
// what the user set there tells a failure in these words.
QString SettingsNotWrittenText(const TRegistryIniFile &ini);

// Copies the four process-wide strings the main window reads at creation
// (data and script folders, blog address, help path) from or into values.
void ApplyProcessStrings(const TMainSettings &values);
void CollectProcessStrings(TMainSettings &values);
