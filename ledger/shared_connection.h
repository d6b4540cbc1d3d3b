// The shared ledger's PostgreSQL connection text (libpq key=value form),
// taken apart so that its password goes to the server and nowhere else.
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

    // The text without its password, for messages and for naming the server.
    QString Description() const;
    // Points a QPSQL connection at the server with bounded connect and
    // keepalive waits (the text's own values win). Values must not hold ';'.
    void Configure(QSqlDatabase& db) const;

private:
    std::vector<std::pair<QString, QString>> options_;
};
