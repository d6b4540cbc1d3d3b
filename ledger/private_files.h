// The ledger's files hold serial numbers, MAC addresses and operators'
// names: its folder is the user's alone (0700), its database and the
// database's companions (write-ahead log, shared memory, journal) 0600,
// whatever the umask.
#pragma once

#include <QString>

// Makes the missing folders up to file's 0700, narrows file's folder, the
// file and its companions when this user owns them and they are wider, and
// creates a missing file 0600 (SQLite gives its companions the database's
// mode). False with a message in error when the folder cannot be made or
// the file or a companion is another user's (a link or a file).
bool PrepareLedgerFile(const QString& file, QString* error);
