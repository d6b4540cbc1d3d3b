// The ledger read from the command line, without a window (stbcfg ledger ...):
//
//   export --format csv|json [--since DATE] [--station NAME]   events to standard output
//   summary [--since DATE] [--chart FILE.png]                  shift figures, optionally drawn
//
// The ledger is the station's own: the shared one that STBCFG_LEDGER or the
// [ledger] section of the station's selfinfo.ini names, or, when that cannot
// be reached (said on standard error) or none is named, the local database.
// DATE is an ISO date or date and time, local unless it names its offset.
//
// Runs inside a QCoreApplication (Qt SQL loads its drivers through it);
// --chart needs a QGuiApplication or QApplication, offscreen without a display.
#pragma once

#include <QStringList>

class QTextStream;

// args: the words after "ledger"; selfinfoPath: the station's settings file.
// Returns the process exit code: 0 done, 1 the ledger could not be read or
// the chart not written, 2 a usage error.
int RunLedgerCommand(const QStringList& args, const QString& selfinfoPath, QTextStream& out, QTextStream& err);
