/*
 * Freezes a running throwaway server by sending SIGSTOP to its main process and then to each
 * direct child listed in /proc, keeping those that were stopped; Thaw sends them SIGCONT once. The
 * constructor starts a thread that calls Thaw itself when longest passes unless thawedAll_ is set
 * first; the destructor thaws and joins that thread, and the mutex makes any later Thaw return at
 * once.
 */
#include "tests/ledger/support/frozen_server.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <signal.h>

namespace {

// The processes whose parent is parent, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        // For "123 (post gres) S 1 ...", skipping two bytes past the last ')' leaves "S 1 ...", so
        // fields[1] is the parent's number even when the name holds spaces or parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == parent)
            children.push_back(pid);
    }
    return children;
}

} // namespace

FrozenServer::FrozenServer(const ThrowawayPostgres& server, std::chrono::milliseconds longest)
{
    const auto main = static_cast<pid_t>(server.ServerProcess());
    // The main process first, so that it starts no new one meanwhile.
    if (main > 0 && kill(main, SIGSTOP) == 0) {
        processes_.push_back(main);
        for (const pid_t child : ChildrenOf(main)) {
            if (kill(child, SIGSTOP) == 0)
                processes_.push_back(child);
        }
    }
    deadline_ = std::thread([this, longest] {
        std::unique_lock lock(mutex_);
        // wait_for with a predicate returns false only when longest passed without thawedAll_
        // being set; Thaw's notify_all wakes it early.
        if (!thawed_.wait_for(lock, longest, [this] { return thawedAll_; })) {
            // The lock is dropped first because Thaw takes the same non-recursive mutex.
            lock.unlock();
            Thaw();
        }
    });
}

FrozenServer::~FrozenServer()
{
    Thaw();
    deadline_.join();
}

void FrozenServer::Thaw()
{
    {
        std::lock_guard lock(mutex_);
        if (thawedAll_)
            return;
        thawedAll_ = true;
        for (const pid_t process : processes_)
            kill(process, SIGCONT);
    }
    thawed_.notify_all();
}
