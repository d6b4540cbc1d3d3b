/*
 * Builds a station's ledger settings from environment variables, the [ledger] section of
 * selfinfo.ini and the system. Each value takes the first non-empty source in a fixed order.
 */
#include "ledger/ledger_settings.h"

#include "ini/gbk.h"
#include "ini/profile.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

QString ProfileText(const char* key, const QString& path)
{
    // Values are read into a 2048-byte buffer and converted from GBK to UTF-8; a missing key reads
    // as the empty default and stays empty after trimming.
    char value[2048] = {};
    GetPrivateProfileStringA("ledger", key, "", value, sizeof value, QFile::encodeName(path).constData());
    return QString::fromStdString(GbkToUtf8(value)).trimmed();
}

QString LoginName()
{
    // The effective user's account name comes first; USER is used only when no passwd entry with a
    // name is found.
    if (const passwd* user = getpwuid(geteuid()); user != nullptr && user->pw_name != nullptr)
        return QString::fromLocal8Bit(user->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

QString DefaultLocalLedgerFile()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rule: a relative value is invalid and ignored.
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/stbcfg/ledger.sqlite");
}

LedgerSettings StationLedgerSettings(const QString& selfinfoPath, const QString& version)
{
    LedgerSettings settings;
    settings.sharedConnection = qEnvironmentVariable(kSharedLedgerVariable).trimmed();
    if (settings.sharedConnection.isEmpty())
        settings.sharedConnection = ProfileText("Connection", selfinfoPath);
    settings.localFile = ProfileText("LocalFile", selfinfoPath);
    if (settings.localFile.isEmpty())
        settings.localFile = DefaultLocalLedgerFile();
    settings.station = qEnvironmentVariable(kStationVariable).trimmed();
    if (settings.station.isEmpty())
        settings.station = ProfileText("Station", selfinfoPath);
    if (settings.station.isEmpty())
        settings.station = QSysInfo::machineHostName();
    // Text that does not parse as a number gives 0, so only a nonzero number makes the ledger
    // required.
    settings.required = ProfileText("Required", selfinfoPath).toInt() != 0;
    settings.operatorName = LoginName();
    settings.version = version.isEmpty() ? QStringLiteral(STB_LEDGER_DEFAULT_VERSION) : version;
    return settings;
}
