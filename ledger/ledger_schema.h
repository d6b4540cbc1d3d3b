// The ledger's tables, the same on SQLite and PostgreSQL, and the steps that
// bring a database of any earlier version up to the current one.
//
// events      one row per event: the stamp (event_uid, occurred_at, station,
//             operator, version, cycle_id, mode), kind, ok, message, the
//             box's address, the identity a configure sent or a read-back
//             found (product_id, mac_addr, ip_addr) and details, a JSON
//             object with the rest
// forwarded   per shared server, the last local event it has committed
// identity_copy        a station's own database only: the identities that
//                      left with boxes, copied from the shared ledger for the
//                      duplicate guard while the server cannot be asked
// identity_copy_state  per shared server, how far the copy has read and
//                      when it was last known to be current
// schema_version  one row per step applied
#pragma once

#include <QString>

class QSqlDatabase;

inline constexpr int kLedgerSchemaVersion = 4;

// Applies the missing steps up to target in one transaction that other
// stations wait for; a database already there is left alone. Steps only
// add, so a station still reads and writes a newer database.
bool MigrateLedgerSchema(QSqlDatabase& db, QString* error, int target = kLedgerSchemaVersion);
// The version a database is at, 0 for an empty one, -1 when unreadable.
int LedgerSchemaVersion(QSqlDatabase& db);
