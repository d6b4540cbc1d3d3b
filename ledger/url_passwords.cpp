#include "ledger/url_passwords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace {

const QString kHidden = QStringLiteral("***");

// A URL's login, host and port end where its path, query or fragment begins,
// or with the word.
bool EndsAuthority(QChar c) { return c.isSpace() || QStringView(u"/?#\\\"<>").contains(c); }

QJsonValue HiddenIn(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return WithoutUrlPasswords(value.toString());
    case QJsonValue::Array: {
        QJsonArray items;
        for (const QJsonValue& item : value.toArray())
            items.append(HiddenIn(item));
        return items;
    }
    case QJsonValue::Object: {
        QJsonObject members = value.toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
            it.value() = HiddenIn(it.value());
        return members;
    }
    default: return value;
    }
}

// Whether some text in value could hold a URL's login: most events hold
// none, and are left as they are without a copy.
bool MayHoldUrlLogin(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: {
        const QString text = value.toString();
        return text.contains(QLatin1String("//")) && text.contains(QLatin1Char('@'));
    }
    case QJsonValue::Array: {
        const QJsonArray items = value.toArray();
        return std::any_of(items.begin(), items.end(), [](const QJsonValue& item) { return MayHoldUrlLogin(item); });
    }
    case QJsonValue::Object: {
        const QJsonObject members = value.toObject();
        return std::any_of(members.begin(), members.end(), [](const QJsonValue& member) { return MayHoldUrlLogin(member); });
    }
    default: return false;
    }
}

} // namespace

QString WithoutUrlPasswords(QString text)
{
    const QString slashes = QStringLiteral("//");
    for (qsizetype from = text.indexOf(slashes); from >= 0; from = text.indexOf(slashes, from)) {
        const qsizetype begin = from + slashes.size();
        qsizetype end = begin;
        while (end < text.size() && !EndsAuthority(text[end]))
            ++end;
        // A password may hold '@' and ':': the login runs to the last '@', the user name to the first ':'.
        const qsizetype at = text.lastIndexOf(QLatin1Char('@'), end - 1);
        const qsizetype colon = text.indexOf(QLatin1Char(':'), begin);
        if (at > begin && colon >= begin && colon + 1 < at) {
            text.replace(colon + 1, at - colon - 1, kHidden);
            end += kHidden.size() - (at - colon - 1);
        }
        from = end;
    }
    return text;
}

void HideUrlPasswords(LedgerEvent& event)
{
    event.message = WithoutUrlPasswords(event.message);
    if (MayHoldUrlLogin(event.details))
        event.details = HiddenIn(event.details).toObject();
}
