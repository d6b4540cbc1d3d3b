#include "ledger/duplicate_guard.h"

#include "ledger/event_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <map>

namespace {

// Blank values and the ":::::" an emptied serial leaves identify no box.
bool Identifies(const QString& value)
{
    for (const QChar c : value) {
        if (c.isLetterOrNumber())
            return true;
    }
    return false;
}

struct Step {
    QString kind;
    bool ok = false;
    QString occurredAt;
    QString station;
    QString boxAddress;
    UnitIdentity unit;
};

// What one cycle's events, in order, leave behind: the identity the box
// holds once its cycle ended normally. The first end counts: a reboot whose
// command then fails to go out has already advanced the counters.
struct CycleOutcome {
    std::optional<Step> sent;
    std::optional<Step> held;
    bool ended = false;
    bool endedNormally = false;
    QString boxAddress;

    void Apply(const Step& step)
    {
        if (ended)
            return;
        if (step.kind == QLatin1String(EventKind::Login))
            boxAddress = step.boxAddress;
        else if (step.kind == QLatin1String(EventKind::Configure))
            sent = step;
        else if (step.kind == QLatin1String(EventKind::ConfigureVerdict) && step.ok && sent)
            held = sent;
        else if (step.kind == QLatin1String(EventKind::Disconnect) || step.kind == QLatin1String(EventKind::Reboot)) {
            ended = true;
            endedNormally = held.has_value();
        } else if (step.kind == QLatin1String(EventKind::LinkFailure)) {
            ended = true;
        }
    }
};

QStringList Matches(const UnitIdentity& held, const IdentityQuestion& question)
{
    const UnitIdentity& asked = question.unit;
    QStringList matched;
    if (Identifies(asked.productId) && held.productId == asked.productId)
        matched << QStringLiteral("ProductID");
    if (Identifies(asked.macAddr) && held.macAddr.compare(asked.macAddr, Qt::CaseInsensitive) == 0)
        matched << QStringLiteral("MacAddr");
    if (question.checkIp && Identifies(asked.ipAddr) && held.ipAddr == asked.ipAddr)
        matched << QStringLiteral("IpAddr");
    return matched;
}

} // namespace

GuardLookup FindEarlierCycle(QSqlDatabase& db, const IdentityQuestion& question)
{
    const UnitIdentity& unit = question.unit;
    // One indexed lookup per value, joined: an OR of them would scan every configure.
    QStringList lookups;
    QVariantList values;
    const auto lookFor = [&](const char* column, const QString& value) {
        lookups << QStringLiteral("SELECT cycle_id FROM events WHERE kind = 'configure' AND %1 = ?")
                       .arg(QLatin1String(column));
        values << value;
    };
    if (Identifies(unit.productId))
        lookFor("product_id", unit.productId);
    if (Identifies(unit.macAddr))
        lookFor("lower(mac_addr)", unit.macAddr.toLower());
    if (question.checkIp && Identifies(unit.ipAddr))
        lookFor("ip_addr", unit.ipAddr);
    GuardLookup lookup;
    if (lookups.isEmpty()) {
        lookup.answered = true;
        return lookup;
    }

    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT cycle_id, kind, ok, occurred_at, station, box_address, product_id, mac_addr, "
                                 "ip_addr FROM events WHERE cycle_id <> ? AND cycle_id IN (%1) ORDER BY cycle_id, id")
                      .arg(lookups.join(QStringLiteral(" UNION "))));
    query.addBindValue(NotNull(question.currentCycle));
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        lookup.error = query.lastError().text().trimmed();
        return lookup;
    }
    std::map<QString, CycleOutcome> cycles;
    while (query.next()) {
        Step step{query.value(1).toString(), query.value(2).toInt() != 0, query.value(3).toString(),
                  query.value(4).toString(), query.value(5).toString(),
                  {query.value(6).toString(), query.value(7).toString(), query.value(8).toString()}};
        cycles[query.value(0).toString()].Apply(step);
    }
    lookup.answered = true;
    for (const auto& [cycleId, outcome] : cycles) {
        if (!outcome.endedNormally)
            continue;
        const Step& held = *outcome.held;
        QStringList matched = Matches(held.unit, question);
        if (matched.isEmpty() || (lookup.earlier && lookup.earlier->configuredAt >= held.occurredAt))
            continue;
        lookup.earlier = EarlierCycle{cycleId, held.occurredAt, held.station, outcome.boxAddress, held.unit,
                                      std::move(matched)};
    }
    return lookup;
}
