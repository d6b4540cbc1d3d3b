// The ledger keeps no URL's password: a box is sent its upgrade and home page
// URLs as the operator typed them, login and all, but the ledger's texts go
// to the spool, the shared server and exports.
#pragma once

#include "ledger/ledger_event.h"

#include <QString>

// text with the password of every URL's login replaced by "***"
// ("http://factory:***@127.0.0.1/allmtd.jpg"); the user name stays.
QString WithoutUrlPasswords(QString text);
// The same for event's message and every text in its details.
void HideUrlPasswords(LedgerEvent& event);
