// The events a station recorded since its ledger's last commit, written to
// a private file beside the database, one line each: an event survives the
// station being killed as soon as one write returns, without a database
// transaction (and its index pages) of its own. The ledger commits them with
// the box's configure, at the cycle's end or within a second, then starts
// the journal afresh; a journal that a killed station left is committed
// when a station next opens the database. Events carry their unique ids, so
// one committed twice (a kill between the commit and the emptying) is kept
// once.
#pragma once

#include "ledger/ledger_event.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <vector>

class EventJournal {
public:
    // Commits into db every journal beside databaseFile that no live station
    // holds. False with a message in error when one cannot be committed: it
    // stays for the next try.
    static bool CommitLeft(const QString& databaseFile, QSqlDatabase& db, QString* error);
    // How many events wait in journals beside databaseFile that no live
    // station holds: a reader of the database does not find them yet.
    static qsizetype LeftEvents(const QString& databaseFile);
    // This station's own journal beside databaseFile; null when it cannot be
    // made (the ledger then commits every event).
    static std::unique_ptr<EventJournal> Create(const QString& databaseFile);
    // Removes the file when it holds nothing; otherwise the next station to
    // open the database commits what it holds.
    ~EventJournal();
    EventJournal(const EventJournal&) = delete;
    EventJournal& operator=(const EventJournal&) = delete;

    // Adds the events in one write. False when the file cannot take them.
    bool Append(const std::vector<LedgerEvent>& events);
    // The journal's events are in the database: starts it afresh.
    void Clear();

private:
    EventJournal(int fd, QString path);

    int fd_;
    QString path_;
    // Each round of events, from one commit to the next, is written from the
    // file's start, every line after its round's number.
    quint64 round_ = 1;
    qint64 end_ = 0;
};
