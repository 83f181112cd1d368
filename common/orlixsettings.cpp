#include "common/orlixsettings.h"

#include "common/orlixu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kKeyName = QStringLiteral("Orlix");
const QString kUsers = QStringLiteral("Users");
const QString kLastUser = QStringLiteral("Last User");
const QString kApplication = QStringLiteral("Application");
const QString kDataDirectory = QStringLiteral("Data Directory");
const QString kScriptDirectory = QStringLiteral("Script Directory");
const QString kWindowBrightness = QStringLiteral("Window Brightness");
const QString kBlogURL = QStringLiteral("Blog URL");
const QString kVBScriptHelpPath = QStringLiteral("VBScript Help Path");
const QString kLocalServer = QStringLiteral("Local Server");
const QString kRemoteServer = QStringLiteral("Remote Server");
const QString kVerboseTIFF = QStringLiteral("Verbose TIFF conversion");
const QString kVerboseMotionCorrection = QStringLiteral("Verbose Motion Correction");
const QString kCloudServiceName = QStringLiteral("Cloud Service Name");
const QString kCloudAccountName = QStringLiteral("Cloud Account Name");
const QString kCloudAccountID = QStringLiteral("Cloud Account ID");
const QString kDefaultHelpFile = QStringLiteral("SCRIPT56.CHM");
constexpr int kMinBrightness = 10;

QString qelFolderIn(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location) + QStringLiteral("/QEL");
    QDir().mkpath(folder); // a failure leaves a folder that the program reports when used
    return folder;
}

// An empty text names no folder (QDir would take it for the current one).
QString existingFolderOr(const QString &stored, const QString &fallback)
{
    return !stored.isEmpty() && QFileInfo(stored).isDir() ? stored : fallback;
}

} // namespace

TOrlixSettings::TOrlixSettings(const QString &userName, TSecretStore &secrets)
    : TOrlixSettings(TRegistryIniFile(kKeyName), userName, secrets)
{
}

TOrlixSettings::TOrlixSettings(TRegistryIniFile ini, const QString &userName, TSecretStore &secrets)
    : m_ini(std::move(ini)), m_user(userName), m_secrets(secrets)
{
}

bool TOrlixSettings::IsValidUserName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

TDefaultFolders TOrlixSettings::CreateDefaultFolders()
{
    return {qelFolderIn(QStandardPaths::DocumentsLocation),
            qelFolderIn(QStandardPaths::GenericDataLocation)};
}

QString TOrlixSettings::secretKey() const
{
    // User names hold no "/", so "<user>/<value>" names one user's secret.
    return m_user.isEmpty() ? kCloudAccountID : m_user + QLatin1Char('/') + kCloudAccountID;
}

TMainSettings TOrlixSettings::ReadMainSettings(const TDefaultFolders &defaults, CloudSecret secret)
{
    TMainSettings v;
    v.dataDirectory =
        existingFolderOr(m_ini.ReadString(m_user, kDataDirectory, QString()), defaults.dataFolder);
    v.scriptDirectory = existingFolderOr(m_ini.ReadString(m_user, kScriptDirectory, QString()),
                                         defaults.scriptFolder);
    v.windowBrightness =
        std::max(kMinBrightness, m_ini.ReadInteger(m_user, kWindowBrightness, v.windowBrightness));
    v.blogURL = m_ini.ReadString(m_user, kBlogURL, QString());
    v.vbScriptHelpPath = m_ini.ReadString(kApplication, kVBScriptHelpPath, kDefaultHelpFile);
    // A name of no file falls back to the default name, kept relative.
    if (!QFileInfo(Orlixu::VBScriptHelpFile(v.vbScriptHelpPath)).isFile())
        v.vbScriptHelpPath = kDefaultHelpFile;
    v.bLocalMatlabServer = m_ini.ReadBool(m_user, kLocalServer, v.bLocalMatlabServer);
    v.remoteMatlabServer = m_ini.ReadString(m_user, kRemoteServer, QString());
    v.bVerboseTIFF = m_ini.ReadBool(m_user, kVerboseTIFF, v.bVerboseTIFF);
    v.bVerboseMotionCorrection =
        m_ini.ReadBool(m_user, kVerboseMotionCorrection, v.bVerboseMotionCorrection);
    v.cloudServiceName = m_ini.ReadString(m_user, kCloudServiceName, v.cloudServiceName);
    v.cloudAccountName = m_ini.ReadString(m_user, kCloudAccountName, QString());
    if (secret == CloudSecret::Read)
        v.cloudAccountID = ReadCloudAccountID();
    return v;
}

QString TOrlixSettings::ReadCloudAccountID()
{
    if (!m_ini.ValueExists(m_user, kCloudAccountID))
        return m_secrets.ReadSecret(secretKey()).value_or(QString());
    // A key stored in the file by an earlier version: keep it as a secret only.
    const QString id = m_ini.ReadString(m_user, kCloudAccountID, QString());
    if (id.isEmpty() || m_secrets.WriteSecret(secretKey(), id)) {
        m_ini.DeleteKey(m_user, kCloudAccountID);
        m_ini.UpdateFile();
    }
    return id;
}

bool TOrlixSettings::WriteMainSettings(const TMainSettings &v)
{
    m_ini.WriteString(kUsers, kLastUser, m_user);
    m_ini.WriteString(m_user, kDataDirectory, v.dataDirectory);
    m_ini.WriteBool(m_user, kVerboseTIFF, v.bVerboseTIFF);
    m_ini.WriteBool(m_user, kVerboseMotionCorrection, v.bVerboseMotionCorrection);
    m_ini.WriteString(m_user, kScriptDirectory, v.scriptDirectory);
    m_ini.WriteInteger(m_user, kWindowBrightness, v.windowBrightness);
    m_ini.WriteString(kApplication, kVBScriptHelpPath, v.vbScriptHelpPath);
    m_ini.WriteBool(m_user, kLocalServer, v.bLocalMatlabServer);
    m_ini.WriteString(m_user, kRemoteServer, v.remoteMatlabServer);
    m_ini.WriteString(m_user, kCloudServiceName, v.cloudServiceName);
    m_ini.WriteString(m_user, kCloudAccountName, v.cloudAccountName);
    m_ini.DeleteKey(m_user, kCloudAccountID);
    const bool secretKept = v.cloudAccountID.isEmpty()
                                ? m_secrets.DeleteSecret(secretKey())
                                : m_secrets.WriteSecret(secretKey(), v.cloudAccountID);
    return m_ini.UpdateFile() && secretKept;
}

bool TOrlixSettings::KeepCloudSecret(const QString &secret)
{
    return m_secrets.WriteSecret(secretKey(), secret) && !m_secrets.isSessionOnly();
}

bool TOrlixSettings::WriteBlogURL(const QString &url)
{
    m_ini.WriteString(m_user, kBlogURL, url);
    return m_ini.UpdateFile();
}

QStringList TOrlixSettings::ReadUsers() const
{
    return m_ini.ReadList(kUsers);
}

QString TOrlixSettings::ReadLastUser() const
{
    return m_ini.ReadString(kUsers, kLastUser, QString());
}

bool TOrlixSettings::AddUser(const QString &name)
{
    if (!IsValidUserName(name))
        return false;
    m_ini.WriteString(kUsers, kLastUser, name);
    // Numbered by the list the file holds when it is saved: another instance
    // of the program may have added a user meanwhile.
    m_ini.AppendToList(kUsers, name);
    return m_ini.UpdateFile();
}

QString SettingsNotWrittenText(const TRegistryIniFile &ini)
{
    const QString file = QDir::toNativeSeparators(ini.fileName());
    const QString why = ini.lastError();
    return why.isEmpty()
               ? QCoreApplication::translate("TOrlixSettings",
                                             "The settings could not be written to \"%1\".")
                     .arg(file)
               : QCoreApplication::translate("TOrlixSettings",
                                             "The settings could not be written to \"%1\": %2.")
                     .arg(file, why);
}

void ApplyProcessStrings(const TMainSettings &values)
{
    Orlixu::SetDataDirectory(values.dataDirectory);
    Orlixu::SetScriptDirectory(values.scriptDirectory);
    Orlixu::SetBlogURL(values.blogURL);
    Orlixu::SetVBScriptHelpPath(values.vbScriptHelpPath);
}

void CollectProcessStrings(TMainSettings &values)
{
    values.dataDirectory = Orlixu::DataDirectory();
    values.scriptDirectory = Orlixu::ScriptDirectory();
    values.blogURL = Orlixu::BlogURL();
    values.vbScriptHelpPath = Orlixu::VBScriptHelpPath();
}
