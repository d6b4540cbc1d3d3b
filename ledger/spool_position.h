// How far the local spool has been sent to each shared server: one row per
// server in the forwarded table, named by its target (host, port, database
// and user).
#pragma once

#include <QString>

class QSqlDatabase;

// The last local event the server named target has committed; 0 when none.
// Rows that older stations named by their whole connection text (which could
// hold secrets) are first renamed to their target, or dropped when the
// station no longer takes that text.
qint64 StoredPosition(QSqlDatabase& spool, const QString& target);
// A failure here only means a batch is sent again after a restart, and the
// server skips what it already holds.
void StorePosition(QSqlDatabase& spool, const QString& target, qint64 position);
