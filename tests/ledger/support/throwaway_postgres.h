// A PostgreSQL server of the test's own: a fresh cluster in a temporary
// folder, listening on a Unix socket there (and, when asked, on a free TCP
// port of 127.0.0.1, as a line's server is reached over the network), run as
// the postgres user when the test runs as root (the server refuses root).
// Benchmarks start one too.
#pragma once

#include <QString>
#include <QStringList>

enum class PostgresReach {
    Socket,   // a Unix socket in the server's folder only
    Loopback, // also TCP on 127.0.0.1; Connection() goes that way
};

class ThrowawayPostgres {
public:
    // The folder of initdb, pg_ctl and psql, empty when PostgreSQL is not installed.
    static QString BinaryFolder();

    // Creates and starts the cluster (see Running()); settings are further
    // server settings ("track_commit_timestamp=on").
    explicit ThrowawayPostgres(PostgresReach reach = PostgresReach::Socket, QStringList settings = {});
    ~ThrowawayPostgres();
    ThrowawayPostgres(const ThrowawayPostgres&) = delete;
    ThrowawayPostgres& operator=(const ThrowawayPostgres&) = delete;

    bool Start();
    bool Stop();
    bool Running() const { return running_; }
    // Why the last step failed, with the server's own output.
    const QString& Problem() const { return problem_; }
    // A libpq connection text for the cluster's own database, or another one of it.
    QString Connection(const QString& database = QStringLiteral("postgres")) const;
    // The running server's main process (the one that starts the others); 0 when none.
    qint64 ServerProcess() const;

private:
    bool Run(const QString& tool, const QStringList& arguments);

    QString bin_;
    QString folder_;
    const QStringList settings_;
    int port_ = 0; // TCP on 127.0.0.1; 0: none
    bool running_ = false;
    QString problem_;
};

// Skips the test, saying why, when PostgreSQL's server programs are missing;
// fails it when the server they make does not start.
// Further arguments go to the constructor.
#define START_THROWAWAY_POSTGRES(server, ...)                                                              \
    if (ThrowawayPostgres::BinaryFolder().isEmpty())                                                       \
        GTEST_SKIP() << "PostgreSQL server programs (initdb, pg_ctl) are not installed: "                 \
                        "install postgresql to run the shared-ledger tests";                               \
    ThrowawayPostgres server{__VA_ARGS__};                                                                 \
    ASSERT_TRUE(server.Running()) << server.Problem().toStdString()
