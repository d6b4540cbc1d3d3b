/*
 * Reads query rows straight through the engine's own connection, SQLite or libpq, without Qt's row
 * conversion, and sees every value as text. RawRows picks an Engine from the driver's native
 * handle; callers loop on Next, read Text and IsNull for the current row, then check Error.
 * Statements marked Repeat::Often are kept per connection name, SQLite ones in kept and
 * server-side prepared names in preparedNames, both under keptLock, until ForgetRawStatements
 * drops them.
 */
#include "ledger/raw_rows.h"

#include "ledger/native_handle.h"

#include <map>
#include <mutex>
#include <string>

#include <libpq-fe.h>
#include <sqlite3.h>

// An empty error means no failure so far; the views Text returns last only until the next call to
// Next.
class RawRows::Engine {
public:
    virtual ~Engine() = default;
    virtual bool Next() = 0;
    virtual std::string_view Text(int column) const = 0;
    virtual bool IsNull(int column) const = 0;
    QString error;
};

namespace {

// Each connection's kept SQLite statements, by their text. A connection is
// used by one thread; the lock guards the map, not the statements.
std::mutex keptLock;
std::map<QString, std::map<QString, sqlite3_stmt*>> kept;

class SqliteRows : public RawRows::Engine {
public:
    SqliteRows(sqlite3* db, const QString& connection, const QString& sql, const std::vector<QByteArray>& values,
               Repeat repeat)
        : db_(db)
    {
        // A once-only statement lives in statement_. A repeated one is prepared straight into its
        // map slot, so the next SqliteRows for the same connection and text finds it ready.
        sqlite3_stmt** slot = &statement_;
        if (repeat == Repeat::Often) {
            std::lock_guard lock(keptLock);
            slot = &kept[connection][sql];
            keep_ = true;
        }
        if (*slot == nullptr) {
            const QByteArray text = sql.toUtf8();
            if (sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), slot, nullptr) != SQLITE_OK) {
                Fail();
                return;
            }
        }
        statement_ = *slot;
        // SQLite numbers parameters from 1; SQLITE_TRANSIENT makes SQLite copy each value, so
        // values need not outlive the call.
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (sqlite3_bind_text(statement_, static_cast<int>(i) + 1, values[i].constData(),
                                  static_cast<int>(values[i].size()), SQLITE_TRANSIENT) != SQLITE_OK) {
                Fail();
                return;
            }
        }
    }
    ~SqliteRows() override
    {
        // A kept statement is reset and unbound, not finalized, so it is ready for its next use
        // while its map entry still owns it.
        if (!keep_) {
            sqlite3_finalize(statement_);
            return;
        }
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    bool Next() override
    {
        if (!error.isEmpty())
            return false;
        const int step = sqlite3_step(statement_);
        if (step == SQLITE_ROW)
            return true;
        if (step != SQLITE_DONE)
            Fail();
        return false;
    }
    std::string_view Text(int column) const override
    {
        // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is that of
        // the text form; SQL NULL gives an empty view, which IsNull tells apart from empty text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text == nullptr
                   ? std::string_view()
                   : std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    }
    bool IsNull(int column) const override { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

private:
    void Fail() { error = QString::fromUtf8(sqlite3_errmsg(db_)); }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    bool keep_ = false;
};

// Each connection's statements prepared on its server, by their text.
std::map<QString, std::map<QString, std::string>> preparedNames;

class PostgresRows : public RawRows::Engine {
public:
    PostgresRows(PGconn* connection, const QString& connectionName, const QString& sql,
                 const std::vector<QByteArray>& values, Repeat repeat)
        : connection_(connection)
    {
        // Qt may leave the end of a query it has read to its last row on
        // the connection; libpq takes no new query before that is read.
        if (PQtransactionStatus(connection_) == PQTRANS_ACTIVE) {
            while (PGresult* rest = PQgetResult(connection_))
                PQclear(rest);
        }
        std::vector<const char*> texts;
        for (const QByteArray& value : values)
            texts.push_back(value.constData());
        const int count = static_cast<int>(texts.size());
        bool sent = false;
        // Repeated statements go by a name prepared once on the server; the others send their text
        // with each call. Values go as text with no declared types, so the server infers their
        // types.
        if (repeat == Repeat::Often) {
            const std::string name = PreparedName(connectionName, sql, count);
            sent = !name.empty() &&
                   PQsendQueryPrepared(connection_, name.c_str(), count, texts.data(), nullptr, nullptr, 0) == 1;
        } else {
            sent = PQsendQueryParams(connection_, Numbered(sql).constData(), count, nullptr, texts.data(), nullptr,
                                     nullptr, 0) == 1;
        }
        if (!sent) {
            if (error.isEmpty())
                Fail(nullptr);
            finished_ = true;
        } else if (PQsetSingleRowMode(connection_) != 1) {
            Fail(nullptr);
        }
    }
    ~PostgresRows() override
    {
        PQclear(row_);
        // What is left unread would stand in the way of the connection's next query.
        if (!finished_) {
            while (PGresult* rest = PQgetResult(connection_))
                PQclear(rest);
        }
    }

    bool Next() override
    {
        PQclear(row_);
        row_ = nullptr;
        if (finished_ || !error.isEmpty())
            return false;
        // A missing result, or any result other than a row or the final TUPLES_OK, is a failure.
        // Either way the rest is drained and finished_ is set, so later calls return false at
        // once.
        PGresult* result = PQgetResult(connection_);
        if (result != nullptr && PQresultStatus(result) == PGRES_SINGLE_TUPLE) {
            row_ = result;
            return true;
        }
        if (result == nullptr || PQresultStatus(result) != PGRES_TUPLES_OK)
            Fail(result);
        PQclear(result);
        while (PGresult* rest = PQgetResult(connection_))
            PQclear(rest);
        finished_ = true;
        return false;
    }
    std::string_view Text(int column) const override
    {
        // PQgetvalue gives an empty string for NULL, so only IsNull tells NULL from empty text.
        return std::string_view(PQgetvalue(row_, 0, column), static_cast<std::size_t>(PQgetlength(row_, 0, column)));
    }
    bool IsNull(int column) const override { return PQgetisnull(row_, 0, column) != 0; }

private:
    // libpq numbers its placeholders.
    static QByteArray Numbered(const QString& sql)
    {
        QString numbered;
        int place = 0;
        // Each ? in turn becomes $1, $2 and so on: a = ? AND b = ? is sent as a = $1 AND b = $2.
        for (const QChar c : sql)
            numbered += c == QLatin1Char('?') ? QStringLiteral("$%1").arg(++place) : QString(c);
        return numbered.toUtf8();
    }

    // The name sql is prepared under on this connection; empty when it cannot be prepared.
    std::string PreparedName(const QString& connectionName, const QString& sql, int count)
    {
        std::string name;
        {
            std::lock_guard lock(keptLock);
            std::map<QString, std::string>& names = preparedNames[connectionName];
            const auto known = names.find(sql);
            if (known != names.end())
                return known->second;
            // Names count up per connection from how many it already knows, the first being
            // stb_kept_0; the lock is let go during the server round trip in PQprepare.
            name = "stb_kept_" + std::to_string(names.size());
        }
        // The connection is this thread's: no one else prepares on it meanwhile.
        PGresult* prepared = PQprepare(connection_, name.c_str(), Numbered(sql).constData(), count, nullptr);
        const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
        if (!ok)
            Fail(prepared);
        PQclear(prepared);
        // A failed prepare records nothing, so the next call with the same text tries again under
        // the same name.
        if (!ok)
            return {};
        std::lock_guard lock(keptLock);
        preparedNames[connectionName][sql] = name;
        return name;
    }

    void Fail(const PGresult* result)
    {
        // The result's own message is preferred; without a result, the connection's last message
        // is used.
        const char* message = result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(connection_);
        error = QString::fromUtf8(message).trimmed();
        if (error.isEmpty())
            error = QStringLiteral("the server ended the query");
    }

    PGconn* connection_;
    PGresult* row_ = nullptr;
    bool finished_ = false;
};

class NoRows : public RawRows::Engine {
public:
    // Any other driver reads nothing and reports why through Error.
    explicit NoRows(const QString& driver) { error = QStringLiteral("no direct reading through %1").arg(driver); }
    bool Next() override { return false; }
    std::string_view Text(int) const override { return {}; }
    bool IsNull(int) const override { return true; }
};

} // namespace

RawRows::RawRows(QSqlDatabase& db, const QString& sql, const std::vector<QByteArray>& values, Repeat repeat)
{
    // Type names are matched against the handle's QVariant type name; libpq's handle is accepted
    // under either PGconn* or pg_conn*.
    if (sqlite3* handle = NativeHandle<sqlite3>(db, {"sqlite3*"}))
        engine_ = std::make_unique<SqliteRows>(handle, db.connectionName(), sql, values, repeat);
    else if (PGconn* handle = NativeHandle<PGconn>(db, {"PGconn*", "pg_conn*"}))
        engine_ = std::make_unique<PostgresRows>(handle, db.connectionName(), sql, values, repeat);
    else
        engine_ = std::make_unique<NoRows>(db.driverName());
}

RawRows::~RawRows() = default;

bool RawRows::Next() { return engine_->Next(); }
std::string_view RawRows::Text(int column) const { return engine_->Text(column); }
bool RawRows::IsNull(int column) const { return engine_->IsNull(column); }
const QString& RawRows::Error() const { return engine_->error; }

void ForgetRawStatements(const QSqlDatabase& db)
{
    // The server-side names are forgotten and each kept SQLite statement is finalized, so a later
    // connection under the same name gets none of this one's statements or names.
    std::lock_guard lock(keptLock);
    preparedNames.erase(db.connectionName());
    const auto statements = kept.find(db.connectionName());
    if (statements == kept.end())
        return;
    for (const auto& [sql, statement] : statements->second)
        sqlite3_finalize(statement);
    kept.erase(statements);
}
