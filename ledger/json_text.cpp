#include "ledger/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

// Plain text goes as it is; the rarely seen text that needs escapes is left
// to Qt.
void AppendJsonString(std::string& out, std::string_view utf8)
{
    const bool plain = std::none_of(
        utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\'; });
    if (plain) {
        out += '"';
        out += utf8;
        out += '"';
        return;
    }
    const QByteArray array =
        QJsonDocument(QJsonArray{QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))})
            .toJson(QJsonDocument::Compact);
    out.append(array.constData() + 1, static_cast<std::size_t>(array.size()) - 2);
}
