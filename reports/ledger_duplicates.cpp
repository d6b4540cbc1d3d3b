/*
 * Writes each identity as one heading line (the matched fields with their values and the box
 * count), then one line per box. Each box line gives its configure time in local time, its
 * station, its box address, its IP address and its cycle. A further held/sent line follows when
 * the values the box held differ from those it was sent.
 */
#include "reports/ledger_duplicates.h"

#include <QDateTime>
#include <QTextStream>

void WriteRepeatedIdentities(const std::vector<RepeatedIdentity>& repeated, QTextStream& out)
{
    // An empty list still writes one line, so the output is never blank.
    if (repeated.empty()) {
        out << "No identity left with more than one box.\n";
        return;
    }
    for (const RepeatedIdentity& identity : repeated) {
        QStringList values;
        // A field named ProductID takes the unit's productId and any other name takes its macAddr,
        // giving a heading such as "ProductID X, MacAddr Y: left with 2 boxes".
        for (const QString& field : identity.matched)
            values << field + QLatin1Char(' ') +
                          (field == QLatin1String("ProductID") ? identity.unit.productId : identity.unit.macAddr);
        out << values.join(QStringLiteral(", ")) << ": left with " << identity.cycles.size() << " boxes\n";
        for (const LeftCycle& cycle : identity.cycles) {
            out << QStringLiteral("  %1  station %2  box %3  IpAddr %4  cycle %5\n")
                       .arg(QDateTime::fromString(cycle.configuredAt, Qt::ISODateWithMs)
                                .toLocalTime()
                                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            cycle.station, cycle.boxAddress, cycle.unit.ipAddr, cycle.cycleId);
            // The box holds what its self-test read back, not what it was sent.
            if (cycle.sent != cycle.unit)
                out << QStringLiteral("    held ProductID %1 MacAddr %2, sent ProductID %3 MacAddr %4\n")
                           .arg(cycle.unit.productId, cycle.unit.macAddr, cycle.sent.productId, cycle.sent.macAddr);
        }
    }
}
