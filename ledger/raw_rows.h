// The rows of one query read through the engine's own library on the
// connection a QSqlDatabase holds (SQLite's, libpq), each text as stored,
// UTF-8, without a variant per value: for reading a whole ledger, where
// Qt's per-value copies cost more than the query. PostgreSQL's rows come
// one at a time, so memory stays the same whatever the ledger's size.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <string_view>
#include <vector>

class QSqlDatabase;

// How often a query runs: a statement asked again and again (the guard's)
// is prepared once per connection and kept until ForgetRawStatements; its
// rows are read by one RawRows at a time.
enum class Repeat { Once, Often };

class RawRows {
public:
    // Runs sql, its placeholders written '?', with values bound in order;
    // Error() tells whether it failed.
    RawRows(QSqlDatabase& db, const QString& sql, const std::vector<QByteArray>& values, Repeat repeat = Repeat::Once);
    ~RawRows();
    RawRows(const RawRows&) = delete;
    RawRows& operator=(const RawRows&) = delete;

    // The next row; false at the end or when reading failed (see Error()).
    bool Next();
    // The current row's columns; a NULL reads as empty.
    std::string_view Text(int column) const;
    bool IsNull(int column) const;
    // The engine's message; empty while all is well.
    const QString& Error() const;

    class Engine;

private:
    std::unique_ptr<Engine> engine_;
};

// Drops the statements kept for db; before its connection is closed.
void ForgetRawStatements(const QSqlDatabase& db);
