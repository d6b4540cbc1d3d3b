// A PostgreSQL server of the test's own: a fresh cluster in a temporary
// folder, listening on a Unix socket there and on no TCP port, run as the
// postgres user when the test runs as root (the server refuses root).
#pragma once

#include <QString>

class ThrowawayPostgres {
public:
    // The folder of initdb and pg_ctl, empty when PostgreSQL is not installed.
    static QString BinaryFolder();

    ThrowawayPostgres(); // creates and starts the cluster; see Running()
    ~ThrowawayPostgres();
    ThrowawayPostgres(const ThrowawayPostgres&) = delete;
    ThrowawayPostgres& operator=(const ThrowawayPostgres&) = delete;

    bool Start();
    bool Stop();
    bool Running() const { return running_; }
    // Why the last step failed, with the server's own output.
    const QString& Problem() const { return problem_; }
    // A libpq connection text for the cluster's own database.
    QString Connection() const;

private:
    bool Run(const QString& tool, const QStringList& arguments);

    QString bin_;
    QString folder_;
    bool running_ = false;
    QString problem_;
};

// Skips the test, saying why, when PostgreSQL's server programs are missing;
// fails it when the server they make does not start.
#define START_THROWAWAY_POSTGRES(server)                                                                   \
    if (ThrowawayPostgres::BinaryFolder().isEmpty())                                                       \
        GTEST_SKIP() << "PostgreSQL server programs (initdb, pg_ctl) are not installed: "                 \
                        "install postgresql to run the shared-ledger tests";                               \
    ThrowawayPostgres server;                                                                              \
    ASSERT_TRUE(server.Running()) << server.Problem().toStdString()
