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
    // Nullopt with a message in error when text is no key=value connection text.
    static std::optional<SharedConnection> Parse(const QString& text, QString* error);

    // The text with its known harmless options only (server, port, database,
    // user, waits, TLS modes and files), for messages: any other option, in
    // any spelling, may hold a secret and is left out.
    QString Description() const;
    // What names the server and the login: host, port, database and user
    // only. The spool keeps its position under it.
    QString Target() const;
    // text with the value of every option Description leaves out replaced
    // by "***": a driver's or server's message may quote one.
    QString Scrubbed(const QString& text) const;
    // Points a QPSQL connection at the server with bounded connect and
    // keepalive waits (the text's own values win). Values must not hold ';'.
    void Configure(QSqlDatabase& db) const;

private:
    std::vector<std::pair<QString, QString>> options_;
};
