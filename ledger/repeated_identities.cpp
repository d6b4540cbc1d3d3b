#include "ledger/repeated_identities.h"

#include "ledger/event_store.h"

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

} // namespace

std::optional<std::vector<RepeatedIdentity>> RepeatedIdentities(QSqlDatabase& db, const QString& since,
                                                                QString* error)
{
    QStringList serials;
    QStringList macs;
    if (!Candidates(db, "product_id", since, &serials, error) || !Candidates(db, "lower(mac_addr)", since, &macs, error))
        return std::nullopt;
    std::vector<IdentityQuestion> questions;
    for (const QString& serial : serials)
        questions.push_back({{serial, QString(), QString()}, false, QString()});
    for (const QString& mac : macs)
        questions.push_back({{QString(), mac, QString()}, false, QString()});

    // One entry per set of boxes: a serial number and a MAC address that
    // left with the same boxes are one identity.
    std::map<QStringList, RepeatedIdentity> byCycles;
    for (const IdentityQuestion& question : questions) {
        std::optional<std::vector<LeftCycle>> holding = CyclesHolding(db, question, error);
        if (!holding)
            return std::nullopt;
        const bool recent = std::any_of(holding->begin(), holding->end(),
                                        [&](const LeftCycle& cycle) { return cycle.configuredAt >= since; });
        if (holding->size() < 2 || !recent)
            continue;
        // Boxes configured in one millisecond in the order they were stored.
        std::sort(holding->begin(), holding->end(), [](const LeftCycle& a, const LeftCycle& b) {
            return std::tie(a.configuredAt, a.configureRow) < std::tie(b.configuredAt, b.configureRow);
        });
        QStringList cycleIds;
        for (const LeftCycle& cycle : *holding)
            cycleIds << cycle.cycleId;
        RepeatedIdentity& identity = byCycles[cycleIds];
        identity.matched << holding->front().matched;
        identity.unit = holding->front().unit;
        if (identity.cycles.empty())
            identity.cycles = std::move(*holding);
    }
    std::vector<RepeatedIdentity> repeated;
    for (auto& [cycleIds, identity] : byCycles)
        repeated.push_back(std::move(identity));
    std::stable_sort(repeated.begin(), repeated.end(), [](const RepeatedIdentity& a, const RepeatedIdentity& b) {
        return a.cycles.front().configuredAt < b.cycles.front().configuredAt;
    });
    return repeated;
}
