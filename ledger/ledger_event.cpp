/*
 * Stamps events with the current UTC time, formatted by hand as ISO 8601 with milliseconds, and
 * names events and cycles with random UUIDs written without braces.
 */
#include "ledger/ledger_event.h"

#include <QUuid>

#include <chrono>
#include <cstdio>
#include <ctime>

QString LedgerTimeNow()
{
    // Every event is stamped: formatted by hand, a tenth of what QDateTime costs.
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Seconds and milliseconds come from the same time point, so a stamp never mixes two instants;
    // gmtime_r keeps the conversion usable from any thread.
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc = {};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(milliseconds));
    return QString::fromLatin1(text);
}

QString NewLedgerId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
