// What the operator reads about the ledger: a line for the status area, the
// message when events cannot be recorded, and the question before a
// configure that would give a box an identity another box already left with.
#pragma once

#include "ledger/ledger.h"

#include <QString>

// One short line per state; the state's message (for a tooltip or a log) is
// the technical detail.
QString LedgerStateNotice(LedgerState state);

// Told once when events cannot be recorded in file (state SharedOnly: they
// go straight to the shared ledger; Failed: they are lost): where, why
// (detail) and what to do.
QString LedgerTroubleMessage(LedgerState state, const QString& file, const QString& detail);
// Why 配置 sends nothing while the ledger cannot record (Required=1).
QString UnrecordedConfigureRefusal(const QString& detail);

// Which values repeat, where and when they went out (local time), and
// whether to configure anyway; empty when the answer found no earlier cycle.
// An answer without the shared ledger says how far it could see.
QString DuplicateQuestion(const DuplicateAnswer& answer);

// Beside the status line after a guard answer without the shared ledger:
// since when other stations are unknown, briefly, and in full for its tooltip.
QString GuardReachNotice(const DuplicateAnswer& answer);
QString GuardReachDetail(const DuplicateAnswer& answer);

// An identity that left with one of this station's boxes and another box
// too: both cycles, and what to do.
QString DuplicateFindingMessage(const DuplicateFinding& finding);
