// The engine's own connection behind a QSqlDatabase (SQLite's, libpq's),
// for what Qt SQL does not offer.
#pragma once

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <algorithm>
#include <initializer_list>

// The connection of db's driver when its type has one of typeNames, else null.
template <typename Handle>
Handle* NativeHandle(const QSqlDatabase& db, std::initializer_list<const char*> typeNames)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || std::none_of(typeNames.begin(), typeNames.end(),
                                          [&](const char* name) { return qstrcmp(handle.typeName(), name) == 0; }))
        return nullptr;
    return *static_cast<Handle* const*>(handle.constData());
}
