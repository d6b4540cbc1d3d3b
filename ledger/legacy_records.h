// Events as stations of earlier versions wrote them, read as today's: their
// self-test values were keyed by the id of the control that showed them.
#pragma once

#include "ledger/ledger_event.h"

// Renames what an older station wrote in event's details; today's events pass unchanged.
void ReadAsCurrent(LedgerEvent& event);
