#include "ledger/repeated_identities.h"

#include "ledger/event_store.h"
#include "ledger/sql_session.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// Values more than one cycle sent or read back, one of them since: the few
// whose cycles are worth replaying.
bool Candidates(QSqlDatabase& db, const char* column, const QString& since, QStringList* values, QString* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 AS value FROM events WHERE kind IN ('configure', 'verify') AND %1 <> ''"
                                 " GROUP BY %1 HAVING COUNT(DISTINCT cycle_id) > 1 AND MAX(occurred_at) >= ?")
                      .arg(QLatin1String(column)));
    query.addBindValue(NotNull(since));
    if (!query.exec()) {
        *error = query.lastError().text().trimmed();
        return false;
    }
    while (query.next())
        values->push_back(query.value(0).toString());
    return true;
}

// Adds the cycles whose configures or read-backs hold one of values in
// column, through the indexes on those rows.
bool CyclesHoldingAny(QSqlDatabase& db, const char* column, const QStringList& values, QStringList* cycleIds,
                      QString* error)
{
    for (qsizetype first = 0; first < values.size(); first += kValuesPerStatement) {
        const QStringList some = values.mid(first, kValuesPerStatement);
        for (const char* kind : {"configure", "verify"}) {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            query.prepare(QStringLiteral("SELECT DISTINCT cycle_id FROM events WHERE kind = '%1' AND %2 IN (%3)")
                              .arg(QLatin1String(kind), QLatin1String(column), Placeholders(some.size())));
            for (const QString& value : some)
                query.addBindValue(value);
            if (!query.exec()) {
                *error = query.lastError().text().trimmed();
                return false;
            }
            while (query.next())
                cycleIds->push_back(query.value(0).toString());
        }
    }
    return true;
}

} // namespace

std::optional<std::vector<RepeatedIdentity>> RepeatedIdentities(QSqlDatabase& db, const QString& since, QString* error)
{
    QStringList serials;
    QStringList macs;
    if (!Candidates(db, "product_id", since, &serials, error) ||
        !Candidates(db, "lower(mac_addr)", since, &macs, error))
        return std::nullopt;
    // Every cycle that may hold a candidate, replayed once: a line's retried
    // boxes make candidates by the thousand.
    QStringList cycleIds;
    if (!CyclesHoldingAny(db, "product_id", serials, &cycleIds, error) ||
        !CyclesHoldingAny(db, "lower(mac_addr)", macs, &cycleIds, error))
        return std::nullopt;
    cycleIds.removeDuplicates();
    const std::optional<std::vector<LeftCycle>> left = CyclesThatLeft(db, cycleIds, error);
    if (!left)
        return std::nullopt;
    std::map<QString, std::vector<LeftCycle>> bySerial;
    std::map<QString, std::vector<LeftCycle>> byMac;
    for (const LeftCycle& cycle : *left) {
        bySerial[cycle.unit.productId].push_back(cycle);
        byMac[cycle.unit.macAddr.toLower()].push_back(cycle);
    }
    std::vector<std::pair<IdentityQuestion, const std::vector<LeftCycle>*>> questions;
    for (const QString& serial : serials)
        questions.push_back({{{serial, QString(), QString()}, false, QString()}, &bySerial[serial]});
    for (const QString& mac : macs)
        questions.push_back({{{QString(), mac, QString()}, false, QString()}, &byMac[mac]});

    // One entry per set of boxes: a serial number and a MAC address that
    // left with the same boxes are one identity.
    std::map<QStringList, RepeatedIdentity> byCycles;
    for (const auto& [question, cycles] : questions) {
        std::vector<LeftCycle> holding = HoldingOf(*cycles, question);
        const bool recent = std::any_of(holding.begin(), holding.end(),
                                        [&](const LeftCycle& cycle) { return cycle.configuredAt >= since; });
        if (holding.size() < 2 || !recent)
            continue;
        // Boxes configured in one millisecond in the order they were stored.
        std::sort(holding.begin(), holding.end(), [](const LeftCycle& a, const LeftCycle& b) {
            return std::tie(a.configuredAt, a.configureRow) < std::tie(b.configuredAt, b.configureRow);
        });
        QStringList ids;
        for (const LeftCycle& cycle : holding)
            ids << cycle.cycleId;
        RepeatedIdentity& identity = byCycles[ids];
        identity.matched << holding.front().matched;
        identity.unit = holding.front().unit;
        if (identity.cycles.empty())
            identity.cycles = std::move(holding);
    }
    std::vector<RepeatedIdentity> repeated;
    for (auto& [ids, identity] : byCycles)
        repeated.push_back(std::move(identity));
    std::stable_sort(repeated.begin(), repeated.end(), [](const RepeatedIdentity& a, const RepeatedIdentity& b) {
        return a.cycles.front().configuredAt < b.cycles.front().configuredAt;
    });
    return repeated;
}
