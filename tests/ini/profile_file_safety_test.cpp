// What an INI write does to the file as a file: who may write it, symbolic
// links, owner and mode, leftovers of interrupted writes, and writers in
// other processes and threads.
#include "ini/profile.h"
#include "safefile/file_lock.h"

#include "tests/ini/profile_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/ordinary_user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using ProfileFileSafetyTest = ProfileTest;

// Each text holds key k in section a with CRLF line ends. Writing "2" turns kBefore into kAfter
// byte for byte, so the tests compare whole files, line ends included.
const std::string kBefore = "[a]\r\nk=1\r\n";
const std::string kAfter = "[a]\r\nk=2\r\n";
// What Names() of the file's folder lists after a clean write: the file alone, with no temporary
// leftover beside it.
const std::vector<std::string> kOnlyTheFile = {"cfg.ini"};

// Mode bits, owner and group in one value, so that a single EXPECT_EQ checks all three and a
// failure prints all three.
struct Ownership {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    bool operator==(const Ownership&) const = default;
};

// Used by gtest to print an Ownership in failure messages. The mode is printed in octal, so {0664,
// 1000, 1000} prints as "664 1000:1000".
void PrintTo(const Ownership& o, std::ostream* os) { *os << std::oct << o.mode << std::dec << " " << o.uid << ":" << o.gid; }

Ownership OwnershipOf(const std::string& path)
{
    // stat follows links, so for a link this reports the target's ownership, not the link's.
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits. A regular file with st_mode 0100664 gives 0664, which matches literals such as 02664
    // in the cases.
    return {st.st_mode & 07777, st.st_uid, st.st_gid};
}

bool IsLink(const std::string& path)
{
    struct stat st {};
    // lstat does not follow the last link, so this is true only when the name exists and is itself
    // a link. The tests use it to check that a write through a link left the link in place and did
    // not put a regular file at its name.
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Waits for a child process and tells how it ended.
int ExitCodeOf(pid_t child)
{
    int status = 0;
    // If waitpid fails, -1 is returned, which no expected code in these tests equals.
    if (waitpid(child, &status, 0) != child)
        return -1;
    // A normal exit gives its status. A death by signal gives 128 plus the signal number, so a
    // child killed by SIGXFSZ yields 128 + SIGXFSZ.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A child process that runs take, which takes something (a lock, say) and
// calls hold with a one-character result: hold tells the test and keeps
// take where it is, holding what it took, until Release().
class HoldingChild {
public:
    using Hold = std::function<void(char result)>;

    // ready_ carries take's one-byte result from the child to the test. release_ is never written:
    // the test closes its end, and the child's read then returns end-of-file.
    explicit HoldingChild(const std::function<void(const Hold& hold)>& take)
    {
        EXPECT_EQ(pipe(ready_), 0);
        EXPECT_EQ(pipe(release_), 0);
        pid_ = fork();
        // If fork fails, pid_ is negative, the parent branch still closes its ends, and Release()
        // later returns -1 without waiting.
        EXPECT_GE(pid_, 0);
        if (pid_ == 0) {
            // The child closes its copy of release_'s write end. Otherwise its own read on
            // release_ could never see end-of-file, and the child would never end.
            close(ready_[0]);
            close(release_[1]);
            // hold first reports the result. Only if that write worked does it block until the
            // test closes release_, retrying reads interrupted by a signal, so whatever take holds
            // stays held until then.
            take([this](char result) {
                char ignored = 0;
                if (write(ready_[1], &result, 1) == 1)
                    while (read(release_[0], &ignored, 1) < 0 && errno == EINTR) {
                    }
            });
            // _exit ends the child right after take returns, so the forked copy of the test never
            // goes on to run the rest of the test body.
            _exit(0);
        }
        // The parent closes the child's ends. If the child dies before writing, Result()'s read
        // then returns 0 instead of blocking forever.
        close(ready_[1]);
        close(release_[0]);
    }
    // Releasing in the destructor keeps a child from being left blocked when an ASSERT leaves the
    // test early.
    ~HoldingChild() { Release(); }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    // What take gave, once it is done.
    char Result() const
    {
        char result = 0;
        // This blocks until take has called hold. It reads a single byte, so it is meant to be
        // called once per child.
        EXPECT_EQ(read(ready_[0], &result, 1), 1);
        return result;
    }
    // Lets the child end; its exit code.
    int Release()
    {
        // Covers both a failed fork and a second call. After an explicit Release(), the
        // destructor's call returns -1 at once and waits on nothing.
        if (pid_ <= 0)
            return -1;
        // Closing the last write end of release_ wakes the child's read. The wait that follows
        // then returns the child's exit code.
        close(release_[1]);
        close(ready_[0]);
        const int code = ExitCodeOf(pid_);
        pid_ = -1;
        return code;
    }

private:
    // Pipe ends as pipe() fills them: [0] is read, [1] is write.
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Root may write anything; these are the cases of an ordinary user.
TEST_F(ProfileFileSafetyTest, WritesExactlyTheFilesTheUserMayWrite)
{
    // Files of two different owners can only be made by root, so the test stays as root and
    // switches to an ordinary user only where a case needs it.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make the files of two users";
    struct Case {
        const char* what;
        // Mode the file gets, set after it is made, so the creating umask does not matter.
        int fileMode; // -1: no file
        // True means the file is made as the ordinary writer; otherwise root makes it.
        bool writersOwn; // else root's, another user's to the writer
        mode_t folderMode;
        int expectedError;
        // Root makes the lock file, so the ordinary writer can only use it as far as this mode
        // allows.
        int lockMode = -1; // a lock file root made before, -1: none
    };
    const std::vector<Case> cases = {
        {"own file", 0644, true, 0777, 0},
        {"own read-only file", 0444, true, 0777, EACCES},
        {"own write-only file", 0200, true, 0777, EACCES},
        {"another user's file", 0644, false, 0777, EACCES},
        {"another user's file open to all", 0666, false, 0777, 0},
        {"missing file", -1, false, 0777, 0},
        {"missing file in a read-only folder", -1, false, 0555, EACCES},
        {"writable file in a read-only folder", 0666, false, 0555, EACCES},
        {"another user's writable file in a sticky folder", 0666, false, 01777, EPERM},
        {"own file in another user's sticky folder", 0644, true, 01777, 0},
        {"lock file the writer may not open", 0666, false, 0777, EACCES, 0644},
        {"lock file open to all", 0666, false, 0777, 0, 0666},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so a lock or leftover from one case cannot affect the
        // next.
        const std::string folder = "case" + std::to_string(i);
        const std::string file = folder + "/cfg.ini";
        ASSERT_EQ(mkdir(Path(folder).c_str(), 0777), 0);
        // mkdir's mode is trimmed by the umask; chmod gives the folder exactly 0777.
        ASSERT_EQ(chmod(Path(folder).c_str(), 0777), 0);
        if (c.fileMode >= 0) {
            if (c.writersOwn) {
                AsOrdinaryUser writer(dir_);
                Put(kBefore, file);
            } else {
                Put(kBefore, file);
            }
            ASSERT_EQ(chmod(Path(file).c_str(), static_cast<mode_t>(c.fileMode)), 0);
        }
        if (c.lockMode >= 0) {
            Put("", folder + "/.cfg.ini.lock");
            ASSERT_EQ(chmod(Path(folder + "/.cfg.ini.lock").c_str(), static_cast<mode_t>(c.lockMode)), 0);
        }
        // The folder's own mode is set last, after the case's file and lock are already inside it.
        ASSERT_EQ(chmod(Path(folder).c_str(), c.folderMode), 0);

        bool written = false;
        int error = 0;
        {
            AsOrdinaryUser writer(dir_);
            // ProfileWriteError tells, without writing, the errno a write would fail with, or 0.
            // It must agree with what the real write does below.
            EXPECT_EQ(ProfileWriteError(Path(file).c_str()), c.expectedError);
            if (c.fileMode >= 0) {
                // Writing the value already there is still checked against permission: Unchanged
                // only where a write is allowed, Failed otherwise.
                EXPECT_EQ(WriteProfileString("a", "k", "1", Path(file).c_str()),
                          c.expectedError == 0 ? ProfileWrite::Unchanged : ProfileWrite::Failed)
                    << "the value already there";
            }
            // errno is cleared so that the value captured next comes from this call alone.
            errno = 0;
            written = WritePrivateProfileStringA("a", "k", "2", Path(file).c_str());
            error = errno;
        }
        EXPECT_EQ(written, c.expectedError == 0);
        if (!written) {
            EXPECT_EQ(error, c.expectedError);
        }
        const bool present = written || c.fileMode >= 0;
        // A failed write leaves the old bytes, or no file where there was none. Bytes of a missing
        // file is compared with "".
        EXPECT_EQ(Bytes(file), written ? kAfter : present ? kBefore : "");
        // Neither a successful nor a failed write may leave a temporary file or a lock name the
        // fixture lists. In the missing-file cases that fail, the folder stays empty.
        EXPECT_EQ(Names(folder), present ? kOnlyTheFile : std::vector<std::string>{});
    }
}

// Only the file's writers may open its lock: a reader holding it would keep
// every counter write out. A lock this user made before, still open to
// readers, is closed to them at the next write.
TEST_F(ProfileFileSafetyTest, LockFileIsForTheFilesWritersOnly)
{
    struct Case {
        mode_t fileMode;
        int oldLockMode; // a lock this user made before, -1: none
        // The expected lock mode is the file's write bits alone: 0664 & 0222 = 0220, and 0640
        // gives 0200. A planted 0644 lock is cut down to 0200 at the next write.
        mode_t lockMode;
    };
    const Case cases[] = {
        {0644, -1, 0200}, {0664, -1, 0220}, {0666, -1, 0222}, {0600, -1, 0200}, {0640, 0644, 0200}, {0664, 0666, 0220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.fileMode << " " << c.oldLockMode);
        Put(kBefore);
        ASSERT_EQ(chmod(Path().c_str(), c.fileMode), 0);
        // Removes the lock left by the previous case. Its failure when there is no lock is of no
        // concern here.
        unlink(Path(".cfg.ini.lock").c_str());
        if (c.oldLockMode >= 0) {
            Put("", ".cfg.ini.lock");
            ASSERT_EQ(chmod(Path(".cfg.ini.lock").c_str(), static_cast<mode_t>(c.oldLockMode)), 0);
        }
        EXPECT_TRUE(WritePrivateProfileStringA("a", "k", "2", Path().c_str()));
        EXPECT_EQ(OwnershipOf(Path(".cfg.ini.lock")).mode, c.lockMode);
    }
}

// A reader of a file open to all readers tries to hold its lock: it cannot
// open it, and the writer goes on at once.
TEST_F(ProfileFileSafetyTest, ReaderCannotHoldTheLock)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a reader that is not the writer";
    Put(kBefore);
    ASSERT_EQ(chmod(Path().c_str(), 0644), 0);
    // This first write, as root, makes the lock. A 0644 file gives a 0200 lock.
    ASSERT_TRUE(WritePrivateProfileStringA("a", "k", "1", Path().c_str())) << "makes the lock";
    // 0755 lets the lower-privileged reader search the folder and reach the lock's name.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    HoldingChild reader([this](const HoldingChild::Hold& hold) {
        char held = 'n';
        // Groups go first, then the group id, then the user id. Once the user id is no longer
        // root, the other two calls would be refused.
        if (setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0) {
            // Whatever the reader may open, a shared lock on it, kept open.
            for (const int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
                const int fd = open(Path(".cfg.ini.lock").c_str(), flags);
                struct flock shared {};
                // fcntl needs read access for a read lock and write access for a write lock, so a
                // write-only descriptor asks for a write lock. OFD locks belong to the open
                // descriptor, which the child keeps open until released.
                shared.l_type = flags == O_WRONLY ? F_WRLCK : F_RDLCK;
                if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &shared) == 0)
                    held = 'y';
            }
        }
        hold(held);
    });
    // Waits until the reader has tried every open mode, so the write below runs while the reader
    // still holds anything it got.
    const char held = reader.Result();
    const auto start = std::chrono::steady_clock::now();
    const ProfileWrite result = WriteProfileString("a", "k", "2", Path().c_str());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reader.Release(), 0);

    EXPECT_EQ(held, 'n') << "the reader held the lock";
    EXPECT_EQ(result, ProfileWrite::Changed);
    EXPECT_LT(waited, 1s) << "the writer waited for a reader";
    EXPECT_EQ(Bytes(), kAfter);
}

// A lock file someone else put beside the file (in a shared sticky folder
// anyone can) is refused at once and said so, never followed or waited on;
// the lock of the file's owner is the one a writer of the file expects.
TEST_F(ProfileFileSafetyTest, RefusesALockFileItCannotTrust)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make the files of three users";
    constexpr uid_t kFileOwner = 2345;
    constexpr uid_t kThirdUser = 1234;
    // Makes a planter for a regular lock file owned by the given user. chmod follows the open,
    // since the creating umask trims 0666.
    const auto lockOf = [](uid_t owner) {
        return [owner](const std::string& lock) {
            ASSERT_EQ(close(open(lock.c_str(), O_CREAT | O_WRONLY, 0666)), 0);
            ASSERT_EQ(chown(lock.c_str(), owner, owner), 0);
            ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
        };
    };
    struct Case {
        const char* what;
        // In sticky folders the file is the ordinary writer's, so only the lock is foreign.
        bool writersFile; // in a sticky folder; else kFileOwner's, open to all, in an open folder
        std::function<void(const std::string& lock)> plant; // as root
        int error;
    };
    const Case cases[] = {
        {"another user's lock open to all", true, lockOf(kThirdUser), ENOLCK},
        {"another user's lock beside another user's file", false, lockOf(kThirdUser), ENOLCK},
        {"a link to another file", true, [this](const std::string& lock) {
             Put("precious", "precious");
             ASSERT_EQ(chmod(Path("precious").c_str(), 0666), 0);
             // The link points at a file open to all. Following it would make the writer lock, or
             // create, a file it was never asked to touch.
             ASSERT_EQ(symlink(Path("precious").c_str(), lock.c_str()), 0);
         }, ENOLCK},
        {"a pipe", true, [](const std::string& lock) { ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0); }, ENOLCK},
        {"a folder", true, [](const std::string& lock) { ASSERT_EQ(mkdir(lock.c_str(), 0777), 0); }, ENOLCK},
        {"the file owner's lock", false, lockOf(kFileOwner), 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string folder = "case" + std::to_string(i);
        const std::string file = Path(folder + "/cfg.ini");
        ASSERT_EQ(mkdir(Path(folder).c_str(), 0777), 0);
        ASSERT_EQ(chmod(Path(folder).c_str(), c.writersFile ? 01777 : 0777), 0);
        if (c.writersFile) {
            AsOrdinaryUser writer(dir_);
            Put(kBefore, folder + "/cfg.ini");
        } else {
            Put(kBefore, folder + "/cfg.ini");
            ASSERT_EQ(chown(file.c_str(), kFileOwner, kFileOwner), 0);
            ASSERT_EQ(chmod(file.c_str(), 0666), 0);
        }
        // The planters use ASSERT inside a lambda, which returns only from the lambda. This stops
        // the test when a planter fails.
        ASSERT_NO_FATAL_FAILURE(c.plant(Path(folder + "/.cfg.ini.lock")));
        AsOrdinaryUser writer(dir_);
        EXPECT_EQ(ProfileWriteError(file.c_str()), c.error);
        errno = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(WritePrivateProfileStringA("a", "k", "2", file.c_str()), c.error == 0);
        // The refusal must come at once, not after any wait for the lock.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "refused at once";
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(Bytes(folder + "/cfg.ini"), c.error == 0 ? kAfter : kBefore);
    }
    // The file behind the planted link must still hold exactly its own bytes.
    EXPECT_EQ(Bytes("precious"), "precious");
}

// Operators of one line share a group and its folder: each write replaces the
// file with one of the writer's own, while the lock stays its maker's. Every
// operator still takes the lock, whoever wrote last.
TEST_F(ProfileFileSafetyTest, OperatorsOfOneGroupTakeTurnsOnASharedFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two operators";
    // 0755 lets the operators reach the "line" folder inside dir_.
    ASSERT_EQ(chmod(Path("").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("line").c_str(), 0), 0);
    // The setgid bit in 02775 makes files created in the folder take its group. The replacement
    // each operator makes therefore stays in the line's group.
    ShareWithLine(Path("line"), 02775);
    const std::string file = Path("line/cfg.ini");
    Put(kBefore, "line/cfg.ini");
    ShareWithLine(file, 0664);
    int value = 1;
    // The writes go first, second, second, first, so each operator writes a file last replaced by
    // the other, and once by itself. The value rises 2, 3, 4, 5.
    for (const uid_t writer : {kFirstOperator, kSecondOperator, kSecondOperator, kFirstOperator}) {
        SCOPED_TRACE(testing::Message() << "write " << value << " by " << writer);
        const std::string text = std::to_string(++value);
        AsGroupMember operatorOfTheLine(writer, kLineGroup);
        EXPECT_EQ(ProfileWriteError(file.c_str()), 0);
        EXPECT_TRUE(WritePrivateProfileStringA("a", "k", text.c_str(), file.c_str())) << std::strerror(errno);
    }
    EXPECT_EQ(Bytes("line/cfg.ini"), "[a]\r\nk=5\r\n");
    // The file was last replaced by the first operator, so it is that operator's file, still in
    // the line's group with mode 0664.
    EXPECT_EQ(OwnershipOf(file), (Ownership{0664, kFirstOperator, kLineGroup})) << "the last writer's, open to the line";
}

TEST_F(ProfileFileSafetyTest, RefusesWhatIsNoRegularFile)
{
    // A FIFO at the file's name: opening it for writing would block until some reader appeared.
    ASSERT_EQ(mkfifo(Path().c_str(), 0666), 0);
    errno = 0;
    EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "2", Path().c_str())) << "and does not wait for a writer";
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ProfileWriteError(Path().c_str()), EINVAL);

    ASSERT_EQ(mkdir(Path("folder.ini").c_str(), 0755), 0);
    // A folder at the name is reported as EISDIR, while the FIFO above is reported as EINVAL.
    EXPECT_EQ(ProfileWriteError(Path("folder.ini").c_str()), EISDIR);
}

TEST_F(ProfileFileSafetyTest, WritesThroughSymbolicLinks)
{
    struct Case {
        const char* what;
        // Each link and where it points; a leading '/' stands for the case's folder.
        std::vector<std::pair<std::string, std::string>> links;
        std::string target; // the file that gets the value
        bool targetExists = true;
    };
    // In the chain case, the second link's target is relative to the link's own folder "real", so
    // "../other/real.ini" lands in case2/other. The last case must create the missing target.
    const std::vector<Case> cases = {
        {"relative link into another folder", {{"cfg.ini", "real/real.ini"}}, "real/real.ini"},
        {"absolute link", {{"cfg.ini", "/real/real.ini"}}, "real/real.ini"},
        {"chain of links", {{"cfg.ini", "real/link.ini"}, {"real/link.ini", "../other/real.ini"}}, "other/real.ini"},
        {"link to a missing file", {{"cfg.ini", "real/new.ini"}}, "real/new.ini", false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string folder = "case" + std::to_string(i) + "/";
        for (const char* sub : {"", "real", "other"})
            ASSERT_EQ(mkdir(Path(folder + sub).c_str(), 0755), 0);
        if (c.targetExists)
            Put(kBefore, folder + c.target);
        for (const auto& [name, to] : c.links)
            ASSERT_EQ(symlink((to.starts_with("/") ? Path(folder) + to.substr(1) : to).c_str(),
                              Path(folder + name).c_str()),
                      0);

        const std::string written = Path(folder + "cfg.ini");
        EXPECT_EQ(ProfileWriteError(written.c_str()), 0);
        EXPECT_TRUE(WritePrivateProfileStringA("a", "k", "2", written.c_str()));
        EXPECT_EQ(Bytes(folder + c.target), kAfter);
        for (const auto& link : c.links)
            EXPECT_TRUE(IsLink(Path(folder + link.first))) << link.first;
        // No temporary ("stbtmp") file may remain in any of the case's three folders.
        for (const char* sub : {"", "real", "other"}) {
            for (const std::string& name : Names(folder + sub))
                EXPECT_EQ(name.find("stbtmp"), std::string::npos) << name;
        }
    }
}

TEST_F(ProfileFileSafetyTest, RefusesLinksItCannotWriteThrough)
{
    // Two links pointing at each other: resolving them never reaches a file.
    ASSERT_EQ(symlink("loop.ini", Path("cfg.ini").c_str()), 0);
    ASSERT_EQ(symlink("cfg.ini", Path("loop.ini").c_str()), 0);
    EXPECT_EQ(ProfileWriteError(Path().c_str()), ELOOP);
    EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "2", Path().c_str()));
    // A refused write must leave both links in place, not replace either with a regular file.
    EXPECT_TRUE(IsLink(Path("cfg.ini")) && IsLink(Path("loop.ini")));

    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's files";
    // The replacement is made beside the target, so the target's folder decides.
    ASSERT_EQ(mkdir(Path("closed").c_str(), 0555), 0);
    // The file is open to all, but the folder holding it is 0555.
    Put(kBefore, "closed/open.ini");
    ASSERT_EQ(chmod(Path("closed/open.ini").c_str(), 0666), 0);
    ASSERT_EQ(symlink("closed/open.ini", Path("to-closed-folder.ini").c_str()), 0);
    Put(kBefore, "read-only.ini");
    ASSERT_EQ(chmod(Path("read-only.ini").c_str(), 0444), 0);
    ASSERT_EQ(symlink("read-only.ini", Path("to-read-only.ini").c_str()), 0);
    AsOrdinaryUser writer(dir_);
    for (const char* link : {"to-closed-folder.ini", "to-read-only.ini"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(ProfileWriteError(Path(link).c_str()), EACCES);
        EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "2", Path(link).c_str()));
        // Bytes follows the link, so this checks the target is unchanged.
        EXPECT_EQ(Bytes(link), kBefore);
        EXPECT_TRUE(IsLink(Path(link)));
    }
}

// In a shared folder, sticky as /tmp or open to a group of operators, another
// user may plant a link at the name the station writes, pointing at a file of
// the operator's: only the operator's own links and root's are followed.
TEST_F(ProfileFileSafetyTest, FollowsOnlyTheOperatorsAndRootsLinks)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make the links of other users";
    constexpr uid_t kOtherUser = 1234;
    constexpr uid_t kOperator = 65534; // AsOrdinaryUser's
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t linkOwner;
        int error;
    };
    // Each case makes a private 0700 folder of the operator's holding unit.ini, and a root-made
    // folder holding a link to it whose owner is set with lchown. A link of any other user is
    // refused with ELOOP in all four folder modes tried.
    const Case cases[] = {
        {"another user's link in a shared sticky folder", 01777, kOtherUser, ELOOP},
        {"the operator's own link there", 01777, kOperator, 0},
        {"root's link there", 01777, 0, 0},
        {"another user's link in a sticky folder closed to others", 01775, kOtherUser, ELOOP},
        {"another user's link in a shared folder without the sticky bit", 0777, kOtherUser, ELOOP},
        {"another user's link in a folder only its owner writes", 0755, kOtherUser, ELOOP},
        {"the operator's own link in a shared folder", 0777, kOperator, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string shared = "shared" + std::to_string(i);
        const std::string own = "private" + std::to_string(i);
        {
            AsOrdinaryUser operatorUser(dir_);
            ASSERT_EQ(mkdir(Path(own).c_str(), 0700), 0);
            Put(kBefore, own + "/unit.ini");
        }
        ASSERT_EQ(mkdir(Path(shared).c_str(), 0755), 0);
        const std::string link = Path(shared + "/unit.ini");
        ASSERT_EQ(symlink(Path(own + "/unit.ini").c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        // The folder's mode is set after root has made and given away the link inside it.
        ASSERT_EQ(chmod(Path(shared).c_str(), c.folderMode), 0);

        AsOrdinaryUser operatorUser(dir_);
        EXPECT_EQ(ProfileWriteError(link.c_str()), c.error);
        errno = 0;
        EXPECT_EQ(WritePrivateProfileStringA("a", "k", "2", link.c_str()), c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(Bytes(own + "/unit.ini"), c.error == 0 ? kAfter : kBefore);
        // The link itself stays where it was, whether the write went through it or not.
        EXPECT_TRUE(IsLink(link));
    }
}

// A chain is followed link by link: an untrusted link further along stops it.
TEST_F(ProfileFileSafetyTest, StopsAChainAtTheFirstLinkItMayNotFollow)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make the links of other users";
    {
        // The operator's own link unit.ini in dir_ points into the sticky folder, where another
        // user's link points on to the operator's file.
        AsOrdinaryUser operatorUser(dir_);
        ASSERT_EQ(mkdir(Path("private").c_str(), 0700), 0);
        Put(kBefore, "private/unit.ini");
        ASSERT_EQ(symlink(Path("shared/planted.ini").c_str(), Path("unit.ini").c_str()), 0);
    }
    ASSERT_EQ(mkdir(Path("shared").c_str(), 01777), 0);
    // chmod repeats the mode because mkdir's is trimmed by the umask, which can clear the sticky
    // or other-write bits.
    ASSERT_EQ(chmod(Path("shared").c_str(), 01777), 0);
    ASSERT_EQ(symlink(Path("private/unit.ini").c_str(), Path("shared/planted.ini").c_str()), 0);
    ASSERT_EQ(lchown(Path("shared/planted.ini").c_str(), 1234, 1234), 0);

    AsOrdinaryUser operatorUser(dir_);
    // The first link is trusted, but the second is another user's in a sticky folder, so the whole
    // chain is refused.
    EXPECT_EQ(ProfileWriteError(Path("unit.ini").c_str()), ELOOP);
    EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "2", Path("unit.ini").c_str()));
    EXPECT_EQ(Bytes("private/unit.ini"), kBefore);
}

TEST_F(ProfileFileSafetyTest, KeepsOwnerGroupAndMode)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give files to other users";
    // The cases include a setgid mode and a read-only 0444, which root still writes.
    const std::vector<Ownership> cases = {
        {0600, 0, 0}, {0640, 1234, 5678}, {0604, 4321, 0}, {0444, 0, 0}, {0755, 1, 1}, {02664, 1000, 1000},
    };
    for (const Ownership& before : cases) {
        SCOPED_TRACE(testing::PrintToString(before));
        Put(kBefore);
        ASSERT_EQ(chown(Path().c_str(), before.uid, before.gid), 0);
        // chmod follows chown, since a chown may clear set-id bits.
        ASSERT_EQ(chmod(Path().c_str(), before.mode), 0);
        EXPECT_TRUE(WritePrivateProfileStringA("a", "k", "2", Path().c_str()));
        EXPECT_EQ(Bytes(), kAfter);
        EXPECT_EQ(OwnershipOf(Path()), before);
    }
}

// An ordinary user cannot give the replacement away, but keeps the mode and a
// group it belongs to.
TEST_F(ProfileFileSafetyTest, OrdinaryUserKeepsModeAndGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's file";
    // The ordinary user's ids are read while acting as that user. Mode 0664 is what the file is
    // expected to keep.
    Ownership writer;
    {
        AsOrdinaryUser as(dir_);
        writer = {0664, geteuid(), getegid()};
    }
    Put(kBefore);
    // The file is root's, in the writer's group, and writable by that group.
    ASSERT_EQ(chown(Path().c_str(), 0, writer.gid), 0);
    ASSERT_EQ(chmod(Path().c_str(), 0664), 0);
    {
        AsOrdinaryUser as(dir_);
        EXPECT_TRUE(WritePrivateProfileStringA("a", "k", "2", Path().c_str()));
    }
    EXPECT_EQ(Bytes(), kAfter);
    // The replacement belongs to the writer, since an ordinary user cannot make files owned by
    // root. Its group and mode stay those of the old file.
    EXPECT_EQ(OwnershipOf(Path()), writer);
}

// A station killed in the middle of a write, as by a power cut.
TEST_F(ProfileFileSafetyTest, InterruptedWriteLeavesOldFileAndAHiddenLeftoverTheNextWriteRemoves)
{
    Put(kBefore);
    // The file size limit kills the writer in the middle of its temporary file.
    ASSERT_EQ(RunWithFileSizeLimit(4096, true, [&] {
                  // A 64 KiB value cannot fit under the 4096-byte limit, so the writer is killed
                  // while writing its temporary file.
                  WritePrivateProfileStringA("a", "k", std::string(64 * 1024, 'x').c_str(), Path().c_str());
                  return 0;
              }),
              128 + SIGXFSZ);
    // The old file was never replaced, so it keeps its old bytes.
    EXPECT_EQ(Bytes(), kBefore);
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 2u);
    // Names() comes back sorted, as the next test relies on, and '.' sorts before 'c', so the
    // leftover comes first.
    EXPECT_TRUE(names.front().starts_with(".cfg.ini.stbtmp-")) << names.front();

    // The next write both succeeds and removes the leftover.
    EXPECT_TRUE(WritePrivateProfileStringA("a", "k", "2", Path().c_str()));
    EXPECT_EQ(Bytes(), kAfter);
    EXPECT_EQ(Names(), kOnlyTheFile);
}

TEST_F(ProfileFileSafetyTest, RemovesOnlyTheLeftoversOfItsOwnFile)
{
    const std::vector<std::string> leftovers = {".cfg.ini.stbtmp-abc123", ".cfg.ini.stbtmp-Q1w2E3"};
    // None of these is removed. They belong to another file, have a seven-character or empty
    // suffix, or lack the leading dot and "stbtmp-" part. Only the two leftovers with a
    // six-character suffix go.
    std::vector<std::string> others = {".other.ini.stbtmp-abc123", ".cfg.ini.stbtmp-abc1234", ".cfg.ini.stbtmp-",
                                       "cfg.ini.abc123", "cfg.ini.backup"};
    Put(kBefore);
    for (const std::string& name : leftovers)
        Put(kBefore, name);
    for (const std::string& name : others)
        Put(kBefore, name);

    EXPECT_TRUE(WritePrivateProfileStringA("a", "k", "2", Path().c_str()));
    others.push_back("cfg.ini");
    std::sort(others.begin(), others.end());
    EXPECT_EQ(Names(), others);
}

constexpr int kIncrements = 100;

// Adds one to key, read from the file each time; returns the failed writes.
int CountUp(const std::string& path, const char* key)
{
    int failures = 0;
    for (int i = 0; i < kIncrements; ++i) {
        // Each round reads the value again, so a change by the other writer between rounds is
        // seen. Each writer touches only its own key.
        const unsigned n = GetPrivateProfileIntA("count", key, 0, path.c_str());
        failures += WritePrivateProfileStringA("count", key, std::to_string(n + 1).c_str(), path.c_str()) ? 0 : 1;
    }
    return failures;
}

// A write that worked on a copy read before another writer's change would
// undo that change: a counter would end short.
TEST_F(ProfileFileSafetyTest, TwoWriterProcessesLoseNothing)
{
    Put("[count]\r\n");
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (const char* key : {"first", "second"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child closes its copy of the gate's write end. Otherwise its read could never
            // see end-of-file.
            close(gate[1]);
            char start = 0;
            while (read(gate[0], &start, 1) < 0 && errno == EINTR) {
            }
            // Exit codes hold only 0 to 255, hence the cap. Any failed write makes the code
            // non-zero.
            _exit(std::min(CountUp(Path(), key), 100));
        }
        children.push_back(child);
    }
    close(gate[0]);
    // Closing the last write end makes both children's reads return end-of-file together.
    close(gate[1]); // both start now
    for (const pid_t child : children)
        EXPECT_EQ(ExitCodeOf(child), 0) << "writes failed or the writer died";
    EXPECT_EQ(GetPrivateProfileIntA("count", "first", 0, Path().c_str()), static_cast<unsigned>(kIncrements));
    EXPECT_EQ(GetPrivateProfileIntA("count", "second", 0, Path().c_str()), static_cast<unsigned>(kIncrements));
    EXPECT_EQ(Names(), kOnlyTheFile);
}

TEST_F(ProfileFileSafetyTest, TwoWriterThreadsLoseNothing)
{
    Put("[count]\r\n");
    std::atomic<int> failures = 0;
    // failures is atomic because both threads add to it.
    std::thread first([&] { failures += CountUp(Path(), "first"); });
    std::thread second([&] { failures += CountUp(Path(), "second"); });
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(GetPrivateProfileIntA("count", "first", 0, Path().c_str()), static_cast<unsigned>(kIncrements));
    EXPECT_EQ(GetPrivateProfileIntA("count", "second", 0, Path().c_str()), static_cast<unsigned>(kIncrements));
    EXPECT_EQ(Names(), kOnlyTheFile);
}

TEST_F(ProfileFileSafetyTest, WriterGivesUpOnALockHeldTooLongWhileReadersGoOn)
{
    Put(kBefore);
    HoldingChild holder([this](const HoldingChild::Hold& hold) {
        // The lock is taken in another process, so the test's write must contend with it just as
        // with another writer.
        const FileLock lock = FileLock::Acquire(Path(), 1000ms);
        hold(lock.Held() ? 'y' : 'n');
    });
    EXPECT_EQ(holder.Result(), 'y');

    char value[8];
    // Reading is not blocked by the held lock. The 1 returned is the length of "1".
    EXPECT_EQ(GetPrivateProfileStringA("a", "k", "", value, sizeof value, Path().c_str()), 1u);
    EXPECT_STREQ(value, "1");
    const auto start = std::chrono::steady_clock::now();
    errno = 0;
    const ProfileWrite result = WriteProfileString("a", "k", "2", Path().c_str());
    const int error = errno;
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(holder.Release(), 0);

    EXPECT_EQ(result, ProfileWrite::Failed);
    EXPECT_EQ(error, ETIMEDOUT);
    // The write must wait for the holder for at least 1.5 s before giving up with ETIMEDOUT, and
    // it must not wait without end.
    EXPECT_GE(waited, 1500ms) << "gave up before the bound";
    EXPECT_LT(waited, 5s) << "waited far past the bound";
    EXPECT_EQ(Bytes(), kBefore);
    EXPECT_EQ(Names(), kOnlyTheFile);
    // Once the holder has ended, its lock is gone, and the same write succeeds.
    EXPECT_EQ(WriteProfileString("a", "k", "2", Path().c_str()), ProfileWrite::Changed) << "once the holder is gone";
}

} // namespace
