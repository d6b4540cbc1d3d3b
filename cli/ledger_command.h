// The ledger read from the command line, without a window (stbcfg ledger ...):
//
//   export --format csv|json [--since DATE] [--station NAME] [--local]   events to standard output
//   summary [--since DATE] [--chart FILE.png] [--local]                  shift figures, optionally drawn
//   duplicates [--since DATE] [--local]                                  identities that left with several boxes
//
// The ledger is the station's own: the shared one that STBCFG_LEDGER or the
// [ledger] section of the station's selfinfo.ini names, else the local
// database, read as it is (a read-only copy reads; a missing one reads as
// empty). A shared ledger that cannot be reached gives no answer, unless
// --local asks for this station's local database alone.
// DATE is an ISO date or date and time, local unless it names its offset.
//
// Runs inside a QCoreApplication (Qt SQL loads its drivers through it);
// --chart needs a QGuiApplication or QApplication, offscreen without a display.
#pragma once

#include <QStringList>

class QTextStream;

// args: the words after "ledger"; selfinfoPath: the station's settings file.
// Returns the process exit code: 0 done (duplicates: none found), 1 the
// ledger could not be read, or the answer or the chart not written
// (duplicates: some found), 2 a usage error or the shared ledger cannot be
// reached (duplicates: or no ledger can be read, or the answer not written).
int RunLedgerCommand(const QStringList& args, const QString& selfinfoPath, QTextStream& out, QTextStream& err);
