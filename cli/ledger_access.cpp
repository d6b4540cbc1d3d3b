/*
 * Ties the ledger command and the window's ledger to the station's settings file, whose path
 * SettingsFilePath gives; the window's ledger also records the build version.
 */
#include "cli/ledger_access.h"

#include "app/settings_location.h"
#include "cli/build_version.h"
#include "cli/ledger_command.h"

#include <QTextStream>

#include <cstdio>

namespace {

QString SettingsFile() { return QString::fromStdString(SettingsFilePath()); }

} // namespace

int RunStationLedgerCommand(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Written before the command runs, ahead of any of its own messages.
    err << QString::fromStdString(UntrustedSettingsLine());
    return RunLedgerCommand(args, SettingsFile(), out, err);
}

std::unique_ptr<Ledger> OpenStationLedger()
{
    return std::make_unique<Ledger>(StationLedgerSettings(SettingsFile(), QString::fromUtf8(BuildVersion())));
}
