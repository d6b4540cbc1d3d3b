// The identities that left with more than one box, as text: each identity's
// values, then one line per box (when and where it was configured, the
// address the station reached it at, its IP address and its cycle).
#pragma once

#include "ledger/repeated_identities.h"

class QTextStream;

// Times in the station's local time.
void WriteRepeatedIdentities(const std::vector<RepeatedIdentity>& repeated, QTextStream& out);
