#include "ledger/shared_connection.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QStringList>

namespace {

const QString kPassword = QStringLiteral("password");

// libpq's options that hold no secret; every other one is kept out of
// messages and stored texts, whatever its case.
constexpr const char* kHarmlessKeys[] = {
    "host", "hostaddr", "port", "dbname", "user", "connect_timeout", "client_encoding", "application_name",
    "fallback_application_name", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
    "tcp_user_timeout", "sslmode", "sslcompression", "sslcert", "sslkey", "sslrootcert", "sslcrl", "sslcrldir",
    "sslsni", "ssl_min_protocol_version", "ssl_max_protocol_version", "requirepeer", "gssencmode", "krbsrvname",
    "gsslib", "service", "target_session_attrs", "load_balance_hosts", "channel_binding", "require_auth",
};
// What names the server and the login, in this order.
constexpr const char* kTargetKeys[] = {"host", "hostaddr", "port", "dbname", "user"};

bool IsHarmless(const QString& key)
{
    for (const char* harmless : kHarmlessKeys) {
        if (key.compare(QLatin1String(harmless), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Waits that keep a vanished server from holding the forwarding thread or
// the duplicate guard for long.
const std::pair<const char*, const char*> kBoundedWaits[] = {
    {"connect_timeout", "3"},  {"keepalives", "1"},        {"keepalives_idle", "5"},
    {"keepalives_interval", "2"}, {"keepalives_count", "3"}, {"tcp_user_timeout", "10000"},
    {"application_name", "stbcfg-ledger"},
};

QString Quoted(const QString& value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString Shown(const QString& value)
{
    const bool plain = !value.isEmpty() && !value.contains(QLatin1Char(' ')) && !value.contains(QLatin1Char('\'')) &&
                       !value.contains(QLatin1Char('\\'));
    return plain ? value : Quoted(value);
}

} // namespace

std::optional<SharedConnection> SharedConnection::Parse(const QString& text, QString* error)
{
    SharedConnection connection;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    auto fail = [&](const QString& why) {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    };
    if (text.trimmed().startsWith(QLatin1String("postgres")) && text.contains(QLatin1String("://")))
        return fail(QStringLiteral("write the shared ledger's connection as key=value pairs, not as a URI"));
    for (skipBlanks(); i < n; skipBlanks()) {
        const qsizetype keyBegin = i;
        while (i < n && !text[i].isSpace() && text[i] != QLatin1Char('='))
            ++i;
        const QString key = text.mid(keyBegin, i - keyBegin);
        skipBlanks();
        // The word itself is not shown: a misplaced password would be.
        if (key.isEmpty() || i >= n || text[i] != QLatin1Char('='))
            return fail(QStringLiteral("word %1 of the shared ledger's connection is not key=value")
                            .arg(connection.options_.size() + 1));
        ++i;
        skipBlanks();
        QString value;
        if (i < n && text[i] == QLatin1Char('\'')) {
            for (++i; i < n && text[i] != QLatin1Char('\''); ++i) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text[i];
            }
            if (i >= n)
                return fail(QStringLiteral("the value of %1 in the shared ledger's connection lacks its closing quote").arg(key));
            ++i;
        } else {
            for (; i < n && !text[i].isSpace(); ++i) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text[i];
            }
        }
        connection.options_.emplace_back(key, value);
    }
    if (connection.options_.empty())
        return fail(QStringLiteral("the shared ledger's connection is empty"));
    return connection;
}

QString SharedConnection::Description() const
{
    QStringList parts;
    for (const auto& [key, value] : options_) {
        if (IsHarmless(key))
            parts << key + QLatin1Char('=') + Shown(value);
    }
    return parts.join(QLatin1Char(' '));
}

QString SharedConnection::Target() const
{
    QStringList parts;
    for (const char* target : kTargetKeys) {
        // libpq takes the last of repeated keys.
        for (auto it = options_.rbegin(); it != options_.rend(); ++it) {
            if (it->first == QLatin1String(target)) {
                parts << it->first + QLatin1Char('=') + Shown(it->second);
                break;
            }
        }
    }
    return parts.join(QLatin1Char(' '));
}

QString SharedConnection::Scrubbed(const QString& text) const
{
    // A message may quote a value whole or a word of it ("options='-c key=secret'").
    static const QRegularExpression kWordBreaks(QStringLiteral("[\\s=,]+"));
    constexpr int kShortestWord = 4;
    QString scrubbed = text;
    for (const auto& [key, value] : options_) {
        if (IsHarmless(key) || value.isEmpty())
            continue;
        scrubbed.replace(value, QStringLiteral("***"));
        for (const QString& word : value.split(kWordBreaks, Qt::SkipEmptyParts)) {
            if (word.size() >= kShortestWord)
                scrubbed.replace(word, QStringLiteral("***"));
        }
    }
    return scrubbed;
}

void SharedConnection::Configure(QSqlDatabase& db) const
{
    QStringList options;
    for (const auto& [key, value] : kBoundedWaits)
        options << QString::fromLatin1(key) + QLatin1Char('=') + QString::fromLatin1(value);
    // libpq takes the last of repeated keys, so the text's own values follow ours.
    for (const auto& [key, value] : options_) {
        if (key == kPassword)
            db.setPassword(value);
        else
            options << key + QLatin1Char('=') + Quoted(value);
    }
    db.setConnectOptions(options.join(QLatin1Char(' ')));
}
