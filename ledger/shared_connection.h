// The shared ledger's PostgreSQL connection text (libpq key=value form),
// taken apart so that no secret in it goes anywhere but to the server.
#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QSqlDatabase;

class SharedConnection {
public:
    // Nullopt with a message in error when text is no key=value connection
    // text of libpq's own option names (lowercase), holds a URI, or a value
    // with ';' that Qt's driver would split. The message quotes no part of
    // the text but a known option name.
    static std::optional<SharedConnection> Parse(const QString& text, QString* error);

    // The text with its known harmless options only (server, port, database,
    // user, waits, TLS modes and files), for messages: any other option may
    // hold a secret and is left out, and a harmless one's value that may hold
    // a login ("user=station:secret") shows as "***".
    QString Description() const;
    // What names the server and the login: host, port, database and user
    // only, hidden as in Description. The spool keeps its position under it.
    QString Target() const;
    // text with every value Description does not show, and each longer word
    // of it, replaced by "***": a driver's or server's message may quote one.
    QString Scrubbed(const QString& text) const;
    // Points a QPSQL connection at the server with bounded connect and
    // keepalive waits (the text's own values win).
    void Configure(QSqlDatabase& db) const;

private:
    std::vector<std::pair<QString, QString>> options_;
};
