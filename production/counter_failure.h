// A per-unit value that could not be written back would give the next box the
// same identity, so the operator is told, once per failed advance or entry.
#pragma once

void ReportCounterWriteFailure(const char* cfgFile);
