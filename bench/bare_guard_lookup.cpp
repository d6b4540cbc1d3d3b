/*
 * Measures the floor cost of the duplicate guard's lookup on SQLite or PostgreSQL. Each engine
 * subclass prepares kStatement once in Open, and Ask binds a unit's serial, lowercased MAC, IP and
 * a fixed fourth value, then reads every text column of every row. The factory functions return
 * null on failure and put the engine's message in error.
 */
#include "bench/bare_guard_lookup.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Placeholders as PostgreSQL writes them; SQLite takes them as ?1, ?2, ?3.
// The cycles whose configure or read-back holds one of the values, other
// than the asking one ($4), and their events.
constexpr const char* kStatement =
    "SELECT cycle_id, kind, ok, occurred_at, station, box_address, product_id, mac_addr, ip_addr, details"
    " FROM events WHERE cycle_id IN ("
    "SELECT cycle_id FROM events WHERE kind = 'configure' AND product_id = $1"
    " UNION SELECT cycle_id FROM events WHERE kind = 'verify' AND product_id = $1"
    " UNION SELECT cycle_id FROM events WHERE kind = 'configure' AND lower(mac_addr) = $2"
    " UNION SELECT cycle_id FROM events WHERE kind = 'verify' AND lower(mac_addr) = $2"
    " UNION SELECT cycle_id FROM events WHERE kind = 'configure' AND ip_addr = $3"
    " UNION SELECT cycle_id FROM events WHERE kind = 'verify' AND ip_addr = $3)"
    " AND cycle_id <> $4 ORDER BY cycle_id, id";
// This must match the ten columns in kStatement's SELECT list, because Ask reads exactly this many
// from each row.
constexpr int kColumns = 10;

// The MAC is lowercased here to match lower(mac_addr) in the statement. The fourth value, bound to
// $4, is a fixed text.
std::array<std::string, 4> Values(const UnitIdentity& unit)
{
    return {unit.productId.toStdString(), unit.macAddr.toLower().toStdString(), unit.ipAddr.toStdString(),
            "the asking cycle"};
}

class SqliteLookup : public BareGuardLookup {
public:
    // finalize and close both accept null, so a lookup whose Open failed partway is still released
    // correctly.
    ~SqliteLookup() override
    {
        sqlite3_finalize(statement_);
        sqlite3_close(db_);
    }

    bool Open(const std::string& file, std::string* error)
    {
        std::string sql = kStatement;
        // kStatement holds no '$' other than its placeholders, so "$1" becomes "?1", SQLite's
        // numbered form, and one placeholder serves all of its uses.
        std::replace(sql.begin(), sql.end(), '$', '?');
        // The database is opened read-only, so the bench cannot change the ledger it measures.
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement_, nullptr) == SQLITE_OK)
            return true;
        *error = sqlite3_errmsg(db_);
        return false;
    }

    // The rows are counted as they are stepped; any step result other than DONE after the rows
    // turns the count into -1.
    int Ask(const UnitIdentity& unit) override
    {
        const std::array<std::string, 4> values = Values(unit);
        // The reset rewinds the previous run so the same prepared statement can be stepped again.
        sqlite3_reset(statement_);
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_text(statement_, i + 1, values[static_cast<std::size_t>(i)].c_str(), -1, SQLITE_STATIC);
        int rows = 0;
        int step = 0;
        while ((step = sqlite3_step(statement_)) == SQLITE_ROW) {
            for (int column = 0; column < kColumns; ++column) {
                const unsigned char* text = sqlite3_column_text(statement_, column);
                // A NULL column gives a null pointer and adds nothing.
                bytesRead_ += text != nullptr ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
            }
            ++rows;
        }
        return step == SQLITE_DONE ? rows : -1;
    }

private:
    std::size_t bytesRead_ = 0; // what was read is used, so no read is left out
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

class PostgresLookup : public BareGuardLookup {
public:
    ~PostgresLookup() override { PQfinish(connection_); }

    // connection is libpq's key=value text. On a failed connect or prepare, the error comes from
    // PQerrorMessage.
    bool Open(const std::string& connection, std::string* error)
    {
        connection_ = PQconnectdb(connection.c_str());
        if (PQstatus(connection_) == CONNECTION_OK) {
            // Null parameter types leave the server to infer all four from the statement.
            PGresult* prepared = PQprepare(connection_, "guard", kStatement, 4, nullptr);
            const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
            PQclear(prepared);
            if (ok)
                return true;
        }
        *error = PQerrorMessage(connection_);
        return false;
    }

    int Ask(const UnitIdentity& unit) override
    {
        const std::array<std::string, 4> values = Values(unit);
        const char* parameters[] = {values[0].c_str(), values[1].c_str(), values[2].c_str(), values[3].c_str()};
        // Null lengths and formats send all parameters as text, and the final 0 asks for text
        // results, which strlen below relies on.
        PGresult* result = PQexecPrepared(connection_, "guard", 4, parameters, nullptr, nullptr, 0);
        // -1 stays the answer unless the query returns rows normally.
        int rows = -1;
        if (PQresultStatus(result) == PGRES_TUPLES_OK) {
            rows = PQntuples(result);
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < kColumns; ++column)
                    bytesRead_ += std::strlen(PQgetvalue(result, row, column));
            }
        }
        PQclear(result);
        return rows;
    }

private:
    std::size_t bytesRead_ = 0;
    PGconn* connection_ = nullptr;
};

} // namespace

// On failure the half-opened lookup is destroyed here and only the error text remains.
std::unique_ptr<BareGuardLookup> OpenBareSqliteLookup(const std::string& file, std::string* error)
{
    auto lookup = std::make_unique<SqliteLookup>();
    return lookup->Open(file, error) ? std::move(lookup) : nullptr;
}

std::unique_ptr<BareGuardLookup> OpenBarePostgresLookup(const std::string& connection, std::string* error)
{
    auto lookup = std::make_unique<PostgresLookup>();
    return lookup->Open(connection, error) ? std::move(lookup) : nullptr;
}
