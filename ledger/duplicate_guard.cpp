/*
 * Answers which earlier box cycles left carrying an identity that is about to be sent. Lookups
 * builds a UNION of indexed per-value selects, and the events of the cycles it finds are replayed
 * in cycle and row order through CycleOutcome, which keeps what a normally ended cycle holds.
 * LeftOf turns those outcomes into LeftCycle records. HoldingOf keeps the ones that share a value
 * with the question, and Latest picks the one configured last. CyclesThatLeft runs the same replay
 * for a given id list, in batches of kValuesPerStatement.
 */
#include "ledger/duplicate_guard.h"

#include "ledger/event_store.h"
#include "ledger/raw_rows.h"
#include "ledger/sql_session.h"

#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <map>
#include <tuple>

namespace {

// Blank values and the ":::::" an emptied serial leaves identify no box.
bool Identifies(const QString& value)
{
    // A value identifies a box only when at least one character is a letter or digit: "" and
    // ":::::" give false, "0a" gives true.
    for (const QChar c : value) {
        if (c.isLetterOrNumber())
            return true;
    }
    return false;
}

// One event row reduced to what the replay needs; row is the event's id, and guard is filled only
// for configure events.
struct Step {
    qint64 row = 0;
    QString kind;
    bool ok = false;
    QString occurredAt;
    QString station;
    QString boxAddress;
    UnitIdentity unit;
    QJsonObject guard;
};

// What one cycle's events, in order, leave behind: the identity the box
// holds once its cycle ended normally. The first end counts: a reboot whose
// command then fails to go out has already advanced the counters.
struct CycleOutcome {
    std::optional<Step> sent;
    std::optional<Step> held;
    std::optional<UnitIdentity> readBack;
    bool ended = false;
    bool endedNormally = false;
    QString boxAddress;

    // Once a cycle has ended, its later events change nothing. A configure only becomes held after
    // a successful verdict. For example, configure A, ok verdict, verify B, configure C,
    // disconnect leaves held A and readBack B, because C never got a verdict.
    void Apply(const Step& step)
    {
        if (ended)
            return;
        if (step.kind == QLatin1String(EventKind::Login))
            boxAddress = step.boxAddress;
        else if (step.kind == QLatin1String(EventKind::Configure))
            sent = step;
        else if (step.kind == QLatin1String(EventKind::ConfigureVerdict) && step.ok && sent)
            held = sent, readBack.reset();
        else if (step.kind == QLatin1String(EventKind::Verify) && held)
            readBack = step.unit;
        else if (step.kind == QLatin1String(EventKind::Disconnect) || step.kind == QLatin1String(EventKind::Reboot)) {
            ended = true;
            // Normal only with a successful configure before it; a link failure below ends the
            // cycle without it, so its values stay free.
            endedNormally = held.has_value();
        } else if (step.kind == QLatin1String(EventKind::LinkFailure)) {
            ended = true;
        }
    }
};

// The columns ReplayRows reads, in its order.
const QString kReplayColumns =
    QStringLiteral("cycle_id, kind, ok, occurred_at, station, box_address, product_id, mac_addr, ip_addr, details, id");

// The view's length is passed explicitly, so no terminating byte is relied on.
QString TextOf(const RawRows& row, int column)
{
    const std::string_view text = row.Text(column);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Applies each row of a query of kReplayColumns, ordered by cycle and row,
// to its cycle's outcome; false with the engine's message in error.
bool ReplayRows(RawRows& rows, std::map<QString, CycleOutcome>& cycles, QString* error)
{
    while (rows.Next()) {
        // The id column is parsed with from_chars, which leaves row at 0 when the text is not a
        // number.
        const std::string_view id = rows.Text(10);
        qint64 row = 0;
        std::from_chars(id.data(), id.data() + id.size(), row);
        // A NULL or "0" ok is false, and any other text is true.
        Step step{row,
                  TextOf(rows, 1),
                  !rows.IsNull(2) && rows.Text(2) != "0",
                  TextOf(rows, 3),
                  TextOf(rows, 4),
                  TextOf(rows, 5),
                  {TextOf(rows, 6), TextOf(rows, 7), TextOf(rows, 8)},
                  {}};
        // A missing or malformed details text gives a null document, whose object and guard are
        // empty.
        if (step.kind == QLatin1String(EventKind::Configure)) {
            const std::string_view details = rows.Text(9);
            step.guard = QJsonDocument::fromJson(QByteArray(details.data(), static_cast<qsizetype>(details.size())))
                             .object()
                             .value(QStringLiteral("guard"))
                             .toObject();
        }
        // operator[] creates a cycle's outcome at its first row; the ORDER BY cycle_id, id makes
        // each cycle's events apply in order.
        cycles[TextOf(rows, 0)].Apply(step);
    }
    // Next stops both at the end and on failure, and Error tells them apart; rows applied before a
    // failure stay in cycles.
    if (rows.Error().isEmpty())
        return true;
    *error = rows.Error();
    return false;
}

bool Replay(QSqlDatabase& db, const QStringList& cycleIds, std::map<QString, CycleOutcome>& cycles, QString* error)
{
    // One UTF-8 value per cycle id, bound to the placeholders in the same order.
    std::vector<QByteArray> values;
    for (const QString& cycleId : cycleIds)
        values.push_back(cycleId.toUtf8());
    RawRows rows(db,
                 QStringLiteral("SELECT %1 FROM events WHERE cycle_id IN (%2) ORDER BY cycle_id, id")
                     .arg(kReplayColumns, Placeholders(cycleIds.size())),
                 values);
    return ReplayRows(rows, cycles, error);
}

// The cycles that left, of those replayed.
std::vector<LeftCycle> LeftOf(const std::map<QString, CycleOutcome>& cycles)
{
    std::vector<LeftCycle> left;
    for (const auto& [cycleId, outcome] : cycles) {
        // endedNormally is set only when held has a value, so held can be dereferenced below.
        if (!outcome.endedNormally)
            continue;
        const Step& held = *outcome.held;
        // unit is the read-back when a verify followed the held configure, else what was sent;
        // matched stays empty until HoldingOf fills it.
        left.push_back({cycleId,
                        held.occurredAt,
                        held.station,
                        outcome.boxAddress,
                        outcome.readBack.value_or(held.unit),
                        held.unit,
                        {},
                        held.guard,
                        held.row});
    }
    return left;
}

// One indexed lookup per value and set of rows, joined: an OR of them would
// scan every row. Each of rowSets is "TABLE WHERE CONDITION".
QString Lookups(const IdentityQuestion& question, std::initializer_list<const char*> rowSets,
                std::vector<QByteArray>* values)
{
    const UnitIdentity& unit = question.unit;
    QStringList lookups;
    // Adds one select per row set for a value and pushes the value each time, keeping values in
    // placeholder order. Two row sets with a product and a MAC give four selects and four values.
    const auto lookFor = [&](const char* column, const QString& value) {
        for (const char* rows : rowSets) {
            lookups
                << QStringLiteral("SELECT cycle_id FROM %1 AND %2 = ?").arg(QLatin1String(rows), QLatin1String(column));
            values->push_back(value.toUtf8());
        }
    };
    if (Identifies(unit.productId))
        lookFor("product_id", unit.productId);
    // Both sides are lower-cased, matching the lower(mac_addr) column expression.
    if (Identifies(unit.macAddr))
        lookFor("lower(mac_addr)", unit.macAddr.toLower());
    if (question.checkIp && Identifies(unit.ipAddr))
        lookFor("ip_addr", unit.ipAddr);
    // UNION also drops repeated cycle ids; the result is empty when no value identifies a box.
    return lookups.join(QStringLiteral(" UNION "));
}

} // namespace

// Product and IP compare exactly, and MAC ignores case; names are listed in the order ProductID,
// MacAddr, IpAddr.
QStringList SharedValues(const UnitIdentity& held, const IdentityQuestion& question)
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

std::optional<std::vector<LeftCycle>> CyclesThatLeft(QSqlDatabase& db, const QStringList& cycleIds, QString* error)
{
    std::map<QString, CycleOutcome> cycles;
    // cycles gathers across batches; a failure in any batch returns nullopt and drops what earlier
    // batches gathered.
    for (qsizetype first = 0; first < cycleIds.size(); first += kValuesPerStatement) {
        if (!Replay(db, cycleIds.mid(first, kValuesPerStatement), cycles, error))
            return std::nullopt;
    }
    return LeftOf(cycles);
}

std::optional<QStringList> CycleIdsHolding(QSqlDatabase& db, const IdentityQuestion& question,
                                           std::initializer_list<const char*> rowSets, QString* error)
{
    std::vector<QByteArray> values;
    const QString lookups = Lookups(question, rowSets, &values);
    QStringList cycleIds;
    // With no identifying value, no statement is run.
    if (lookups.isEmpty())
        return cycleIds;
    RawRows rows(db, lookups, values);
    while (rows.Next()) {
        const QString cycleId = TextOf(rows, 0);
        // The asking cycle is excluded here by comparison, while CyclesHolding excludes it in SQL.
        if (cycleId != question.currentCycle)
            cycleIds << cycleId;
    }
    if (!rows.Error().isEmpty()) {
        *error = rows.Error();
        return std::nullopt;
    }
    return cycleIds;
}

std::optional<std::vector<LeftCycle>> CyclesHolding(QSqlDatabase& db, const IdentityQuestion& question, QString* error)
{
    // The guard's question, asked before every configure: one statement,
    // prepared once per shape and connection, finds the cycles and reads
    // their events.
    std::vector<QByteArray> values;
    // Configures and verifies are both searched, so a cycle is found whether a value was sent or
    // read back; the lookups become the IN subquery.
    const QString lookups =
        Lookups(question, {"events WHERE kind = 'configure'", "events WHERE kind = 'verify'"}, &values);
    if (lookups.isEmpty())
        return std::vector<LeftCycle>{};
    // Bound for cycle_id <> ?; NotNull turns a null id into empty text, since comparing with NULL
    // would select no rows at all.
    values.push_back(NotNull(question.currentCycle).toUtf8());
    RawRows rows(db,
                 QStringLiteral("SELECT %1 FROM events WHERE cycle_id IN (%2) AND cycle_id <> ? ORDER BY cycle_id, id")
                     .arg(kReplayColumns, lookups),
                 values, Repeat::Often);
    std::map<QString, CycleOutcome> cycles;
    if (!ReplayRows(rows, cycles, error))
        return std::nullopt;
    // The lookup matched any event of a cycle, including values later replaced, so HoldingOf
    // re-checks what actually left.
    return HoldingOf(LeftOf(cycles), question);
}

std::vector<LeftCycle> HoldingOf(const std::vector<LeftCycle>& cycles, const IdentityQuestion& question)
{
    std::vector<LeftCycle> holding;
    // Taken by value so matched is set on a copy.
    for (LeftCycle cycle : cycles) {
        cycle.matched = SharedValues(cycle.unit, question);
        if (!cycle.matched.isEmpty())
            holding.push_back(std::move(cycle));
    }
    return holding;
}

std::optional<LeftCycle> Latest(std::vector<LeftCycle> cycles)
{
    const auto latest = std::max_element(cycles.begin(), cycles.end(), [](const LeftCycle& a, const LeftCycle& b) {
        // configuredAt compares as text, and configureRow breaks ties between equal timestamps.
        return std::tie(a.configuredAt, a.configureRow) < std::tie(b.configuredAt, b.configureRow);
    });
    // Only for an empty input.
    if (latest == cycles.end())
        return std::nullopt;
    return std::move(*latest);
}

GuardLookup FindEarlierCycle(QSqlDatabase& db, const IdentityQuestion& question)
{
    GuardLookup lookup;
    // On failure answered stays false and error holds the message; on success with no match,
    // answered is true and earlier is empty.
    std::optional<std::vector<LeftCycle>> holding = CyclesHolding(db, question, &lookup.error);
    if (!holding)
        return lookup;
    lookup.answered = true;
    lookup.earlier = Latest(std::move(*holding));
    return lookup;
}
