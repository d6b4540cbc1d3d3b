#include "tests/ledger/support/throwaway_postgres.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each tool gets up to 60 seconds before Run counts it as failed.
constexpr int kToolTimeoutMs = 60000;

const passwd* ServerUser()
{
    // Only a root test looks up the postgres user, since the server programs refuse to run as
    // root; any other user runs them as itself.
    return geteuid() == 0 ? getpwnam("postgres") : nullptr;
}

// A TCP port of 127.0.0.1 that nothing listens on now; 0 when none is found.
int FreeLoopbackPort()
{
    // Binding to port 0 lets the kernel choose an unused port, which getsockname reads back; the
    // socket is closed at once, so the port is free but not reserved.
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return 0;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(probe);
    return bound ? ntohs(address.sin_port) : 0;
}

} // namespace

QString ThrowawayPostgres::BinaryFolder()
{
    // Debian keeps the server programs out of PATH, one folder per major version.
    QStringList candidates;
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    // Version folders are tried in reverse name order, all before any initdb found on PATH.
    for (const QString& version : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
        candidates << versions.filePath(version + QStringLiteral("/bin"));
    const QString inPath = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (!inPath.isEmpty())
        candidates << QFileInfo(inPath).absolutePath();
    // The first folder holding both initdb and pg_ctl wins; with none, the tool paths become
    // "/initdb" and the like, Run fails and problem_ says so.
    for (const QString& folder : candidates) {
        if (QFileInfo(folder + QStringLiteral("/initdb")).isExecutable() &&
            QFileInfo(folder + QStringLiteral("/pg_ctl")).isExecutable())
            return folder;
    }
    return QString();
}

ThrowawayPostgres::ThrowawayPostgres(PostgresReach reach, QStringList settings)
    : bin_(BinaryFolder()), settings_(std::move(settings))
{
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the created folder's path.
    char pattern[] = "/tmp/stbledger-pg-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        problem_ = QStringLiteral("cannot create a folder for the server");
        return;
    }
    folder_ = QString::fromLocal8Bit(pattern);
    if (geteuid() == 0) {
        const passwd* user = ServerUser();
        // The postgres user must own the folder to create the data directory and socket in it.
        if (user == nullptr || chown(pattern, user->pw_uid, user->pw_gid) != 0) {
            problem_ = QStringLiteral("the test runs as root and there is no postgres user to run the server");
            return;
        }
    }
    // Trust authentication for user postgres lets Connection omit a password; --no-sync skips
    // flushing the new cluster to disk.
    if (Run(QStringLiteral("initdb"), {QStringLiteral("-D"), folder_ + QStringLiteral("/data"), QStringLiteral("-U"),
                                       QStringLiteral("postgres"), QStringLiteral("-A"), QStringLiteral("trust"),
                                       QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")})) {
        // port_ stays 0 here, which Start and Connection read as socket only.
        if (reach == PostgresReach::Socket) {
            Start();
            return;
        }
        // Another program may take the port between the probe and the start.
        for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
            port_ = FreeLoopbackPort();
            Start();
        }
    }
}

ThrowawayPostgres::~ThrowawayPostgres()
{
    if (running_)
        Stop();
    if (!folder_.isEmpty()) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(folder_.toStdString(), ignored);
    }
}

bool ThrowawayPostgres::Start()
{
    // A Unix socket in the folder, TCP on loopback only if asked; fsync off for speed.
    QString options = QStringLiteral("-k %1 -c fsync=off").arg(folder_);
    options += port_ == 0 ? QStringLiteral(" -c listen_addresses=''")
                          : QStringLiteral(" -c listen_addresses=127.0.0.1 -p %1").arg(port_);
    // Extra settings follow the defaults, each passed as its own -c.
    for (const QString& setting : settings_)
        options += QStringLiteral(" -c ") + setting;
    // -w makes pg_ctl wait until the server accepts connections, for at most 30 seconds, with its
    // output in server.log.
    running_ = Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), folder_ + QStringLiteral("/data"),
                                              QStringLiteral("-l"), folder_ + QStringLiteral("/server.log"),
                                              QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("30"),
                                              QStringLiteral("-o"), options, QStringLiteral("start")});
    return running_;
}

bool ThrowawayPostgres::Stop()
{
    // Fast mode disconnects clients instead of waiting for them, and -w waits until the server has
    // exited.
    const bool stopped = Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), folder_ + QStringLiteral("/data"),
                                                        QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                                                        QStringLiteral("stop")});
    // running_ is cleared only when the stop succeeded.
    running_ = running_ && !stopped;
    return stopped;
}

QString ThrowawayPostgres::Connection(const QString& database) const
{
    const QString host = port_ == 0 ? folder_ : QStringLiteral("127.0.0.1 port=%1").arg(port_);
    return QStringLiteral("host=%1 dbname=%2 user=postgres").arg(host, database);
}

qint64 ThrowawayPostgres::ServerProcess() const
{
    // Its number is the first line of the lock file it keeps while it runs.
    QFile lock(folder_ + QStringLiteral("/data/postmaster.pid"));
    // 0 when the server is not running or has no lock file; FrozenServer then freezes nothing.
    if (!running_ || !lock.open(QIODevice::ReadOnly))
        return 0;
    return lock.readLine().trimmed().toLongLong();
}

bool ThrowawayPostgres::Run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The server programs start from a folder the postgres user may enter.
    process.setWorkingDirectory(folder_);
    const QString program = bin_ + QLatin1Char('/') + tool;
    if (ServerUser() != nullptr)
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                             QStringLiteral("--"), program} + arguments);
    else
        process.start(program, arguments);
    // A timeout, a crash or a nonzero exit all count as failure, and the merged output goes into
    // problem_.
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        problem_ = QStringLiteral("%1 failed: %2").arg(tool, QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}
