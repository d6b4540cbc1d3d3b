// The advisory lock that writers of one file hold from reading it to
// replacing it, so that two processes (two stations on a shared folder, a
// script beside the station) never lose each other's changes. Readers take
// no lock: a replacement is a rename, which they see whole or not at all.
//
// Each write replaces the file with a new one, so the lock is taken on a
// hidden companion that stays: ".NAME.lock" beside the file. Only the file's
// writers may open it (it has the file's write bits and no read bit), so a
// reader cannot hold it; a lock that is not a regular file of one of the
// file's writers (the user, the file's owner, a member of the file's group
// where the group may write it) is refused with ENOLCK.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

// The lock every writer of a file takes: ".NAME.lock".
inline constexpr std::string_view kWritersLock = ".lock";

class FileLock {
public:
    // Waits at most bound for the lock of the file at target (a resolved
    // path), the companion ".NAME<suffix>" beside it; steps of the file's
    // writers that span several writes take turns under a lock of another
    // suffix, trusted and shared as the writers' own. On failure the lock is
    // not held and Error() says why: ETIMEDOUT when another writer kept it
    // past the bound, ENOLCK for a lock file that is not to be trusted.
    static FileLock Acquire(const std::string& target, std::chrono::milliseconds bound,
                            std::string_view suffix = kWritersLock);

    // 0 when this process may take the lock of target, else an errno value.
    static int Blocker(const std::string& target);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    bool Held() const { return fd_ >= 0; }
    int Error() const { return error_; }

private:
    FileLock(int fd, int error) : fd_(fd), error_(error) {}

    int fd_;
    int error_;
};
