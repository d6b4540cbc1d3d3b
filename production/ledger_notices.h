// What the operator reads about the ledger: a line for the status area, and
// the question before a configure that would give a box an identity another
// box already left with.
#pragma once

#include "ledger/ledger.h"

#include <QString>

// One short line per state; the state's message (for a tooltip or a log) is
// the technical detail.
QString LedgerStateNotice(LedgerState state);

// Which values repeat, where and when they went out (local time), and
// whether to configure anyway; empty when the answer found no earlier cycle.
QString DuplicateQuestion(const DuplicateAnswer& answer);
