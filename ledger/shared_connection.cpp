#include "ledger/shared_connection.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QStringList>

#include <algorithm>
#include <span>

namespace {

const QString kPassword = QStringLiteral("password");
const QString kHidden = QStringLiteral("***");
const QString kNoUri = QStringLiteral("write the shared ledger's connection as key=value pairs, not as a URI");

// libpq's options that hold no secret, by the lowercase names libpq takes.
constexpr const char* kHarmlessKeys[] = {
    "host", "hostaddr", "port", "dbname", "user", "connect_timeout", "client_encoding", "application_name",
    "fallback_application_name", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
    "tcp_user_timeout", "sslmode", "sslnegotiation", "sslcompression", "sslcert", "sslkey", "sslcertmode",
    "sslrootcert", "sslcrl", "sslcrldir", "sslsni", "ssl_min_protocol_version", "ssl_max_protocol_version",
    "requirepeer", "gssencmode", "krbsrvname", "gsslib", "gssdelegation", "service", "target_session_attrs",
    "load_balance_hosts", "channel_binding", "require_auth",
};
// libpq's options that may hold a secret: passed on, never shown.
constexpr const char* kSecretKeys[] = {"password", "passfile", "sslpassword", "options"};
// What names the server and the login, in this order.
constexpr const char* kTargetKeys[] = {"host", "hostaddr", "port", "dbname", "user"};

bool IsOneOf(const QString& key, std::span<const char* const> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return key == QLatin1String(name); });
}

bool IsHarmless(const QString& key) { return IsOneOf(key, kHarmlessKeys); }

// libpq repeats an option name it does not know in its message, so only its
// own names are passed on.
bool IsKnown(const QString& key) { return IsHarmless(key) || IsOneOf(key, kSecretKeys); }

// "postgresql://station:secret@host/db", "POSTGRES://...", in any scheme.
bool IsUri(const QString& text)
{
    static const QRegularExpression kUri(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return kUri.match(text).hasMatch();
}

// A login put where a name belongs ("user=station:secret", "dbname=a@b",
// "host=x=y"). Addresses of IPv6 hosts hold ':' too, and nothing but hex
// digits, ':' and '.'.
bool MayHoldLogin(const QString& key, const QString& value)
{
    static const QRegularExpression kLoginMarks(QStringLiteral("[@:=]"));
    static const QRegularExpression kIpv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    const bool hosts = key == QLatin1String("host") || key == QLatin1String("hostaddr");
    const QStringList items = hosts ? value.split(QLatin1Char(',')) : QStringList{value};
    return std::any_of(items.begin(), items.end(), [&](const QString& item) {
        return item.contains(kLoginMarks) && !(hosts && kIpv6.match(item).hasMatch());
    });
}

bool IsShown(const QString& key, const QString& value) { return IsHarmless(key) && !MayHoldLogin(key, value); }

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

// A harmless option as messages show it: its value hidden when it may hold a login.
QString Described(const QString& key, const QString& value)
{
    return key + QLatin1Char('=') + (IsShown(key, value) ? Shown(value) : kHidden);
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
    if (IsUri(text.trimmed()))
        return fail(kNoUri);
    for (skipBlanks(); i < n; skipBlanks()) {
        const qsizetype keyBegin = i;
        while (i < n && !text[i].isSpace() && text[i] != QLatin1Char('='))
            ++i;
        const QString key = text.mid(keyBegin, i - keyBegin);
        skipBlanks();
        // The word itself is not shown: a misplaced password would be.
        const qsizetype word = static_cast<qsizetype>(connection.options_.size()) + 1;
        if (key.isEmpty() || i >= n || text[i] != QLatin1Char('='))
            return fail(QStringLiteral("word %1 of the shared ledger's connection is not key=value").arg(word));
        if (!IsKnown(key))
            return fail(QStringLiteral("word %1 of the shared ledger's connection names no option the station passes "
                                       "on (libpq's own names, in lowercase)")
                            .arg(word));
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
        // Qt's driver reads ';' between options as a blank, inside a quoted value too.
        if (key != kPassword && value.contains(QLatin1Char(';')))
            return fail(QStringLiteral("the value of %1 in the shared ledger's connection holds a ';': separate "
                                       "options by blanks")
                            .arg(key));
        if (IsHarmless(key) && IsUri(value))
            return fail(kNoUri);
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
            parts << Described(key, value);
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
                parts << Described(it->first, it->second);
                break;
            }
        }
    }
    return parts.join(QLatin1Char(' '));
}

QString SharedConnection::Scrubbed(const QString& text) const
{
    // A message may quote a value whole or a word of it ("options='-c key=secret'",
    // "user=station:secret").
    static const QRegularExpression kWordBreaks(QStringLiteral("[\\s=,:;@/?&]+"));
    constexpr int kShortestWord = 4;
    QString scrubbed = text;
    for (const auto& [key, value] : options_) {
        if (IsShown(key, value) || value.isEmpty())
            continue;
        scrubbed.replace(value, kHidden);
        for (const QString& word : value.split(kWordBreaks, Qt::SkipEmptyParts)) {
            if (word.size() >= kShortestWord)
                scrubbed.replace(word, kHidden);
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
