/*
 * Makes the ledger's folder chain and database file private to the current user before SQLite
 * opens them, and refuses names another user has taken. PrepareLedgerFile creates the missing
 * folders, checks the database and its -wal, -shm and -journal companions with lstat, creates the
 * database exclusively, then narrows the modes.
 */
#include "ledger/private_files.h"

#include "safefile/private_mode.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;
constexpr const char* kCompanions[] = {"", "-wal", "-shm", "-journal"};

QString Reason() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool MakeFolders(const QByteArray& folder)
{
    // Starting the search at index 1 skips the root's slash: /a/b/c makes /a, then /a/b, then
    // /a/b/c. Folders that already exist keep their mode here.
    for (qsizetype slash = folder.indexOf('/', 1); ; slash = folder.indexOf('/', slash + 1)) {
        const QByteArray prefix = slash < 0 ? folder : folder.left(slash);
        if (mkdir(prefix.constData(), kPrivateFolder) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            return true;
    }
}

} // namespace

bool PrepareLedgerFile(const QString& file, QString* error)
{
    const QString folder = QFileInfo(file).absolutePath();
    const QByteArray folderPath = QFile::encodeName(folder);
    if (!MakeFolders(folderPath)) {
        *error = QStringLiteral("cannot create the ledger's folder %1: %2").arg(folder, Reason());
        return false;
    }
    NarrowOwnMode(folderPath.constData(), kPrivateFolder);

    // What another user put at the ledger's names (in a shared folder) would
    // be read, written or followed as the station's own: refused.
    const QByteArray path = QFile::encodeName(file);
    for (const char* companion : kCompanions) {
        struct stat info {};
        // lstat judges a link by its own owner without following it; names that are missing, or
        // owned by this user or root, pass.
        if (lstat((path + companion).constData(), &info) != 0 || info.st_uid == geteuid() || info.st_uid == 0)
            continue;
        *error = (S_ISLNK(info.st_mode) ? QStringLiteral("the ledger %1 is a link another user made")
                                        : QStringLiteral("the ledger %1 belongs to another user"))
                     .arg(file + QString::fromLatin1(companion));
        return false;
    }
    // O_EXCL creates the file only when it is missing, so an existing database is left untouched.
    const int created = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
    if (created >= 0)
        close(created);
    for (const char* companion : kCompanions)
        NarrowOwnMode((path + companion).constData(), kPrivateFile);
    return true;
}
