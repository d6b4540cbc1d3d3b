#include "ledger/ledger_event.h"

#include <QDateTime>
#include <QUuid>

QString LedgerTimeNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString NewLedgerId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
