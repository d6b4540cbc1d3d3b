// The ledger's events written out for other tools: CSV (one header line, then
// one line per event) or a JSON array of objects, oldest first.
#pragma once

#include "ledger/event_store.h"

class QTextStream;

enum class ExportFormat { Csv, Json };

// Streams the events as it reads them, so a year of events needs no memory.
// False when the ledger could not be read (error says why) or out could not
// take what was written (its status is then WriteFailed): it stops there.
bool ExportEvents(QSqlDatabase& db, const EventFilter& filter, ExportFormat format, QTextStream& out,
                  QString* error);
