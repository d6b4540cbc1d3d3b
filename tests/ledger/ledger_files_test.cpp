// The ledger's folder and files are the user's alone, whatever the umask,
// and a ledger left wider by an older station is narrowed when it opens.
#include "ledger/ledger.h"
#include "ledger/ledger_database.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }

private:
    mode_t old_;
};

// The folders made for the ledger, the database and its companions while it is open.
void ExpectPrivate(const TempDir& dir)
{
    for (const char* folder : {"data", "data/stbcfg"})
        EXPECT_EQ(ModeOf(dir.File(folder)), 0700u) << folder;
    for (const char* file : {"ledger.sqlite", "ledger.sqlite-wal", "ledger.sqlite-shm"})
        EXPECT_EQ(ModeOf(dir.File("data/stbcfg/") + file), 0600u) << file;
}

TEST(LedgerFiles, PrivateWhateverTheUmask)
{
    for (const mode_t mask : {mode_t{022}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        const ScopedUmask scoped(mask);
        Ledger ledger(TestLedgerSettings(QString::fromStdString(dir.File("data/stbcfg/ledger.sqlite")), QStringLiteral("a")));
        ASSERT_TRUE(ledger.Record(DisconnectEvent()));
        ExpectPrivate(dir);
    }
}

TEST(LedgerFiles, AWiderLedgerIsNarrowedWhenItOpens)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("data/stbcfg/ledger.sqlite"));
    {
        Ledger ledger(TestLedgerSettings(file, QStringLiteral("a")));
        ASSERT_TRUE(ledger.Record(DisconnectEvent()));
        // As stations before this one left them.
        ASSERT_EQ(chmod(dir.File("data").c_str(), 0755), 0);
        ASSERT_EQ(chmod(dir.File("data/stbcfg").c_str(), 0755), 0);
        for (const char* name : {"ledger.sqlite", "ledger.sqlite-wal", "ledger.sqlite-shm"})
            ASSERT_EQ(chmod((dir.File("data/stbcfg/") + name).c_str(), 0644), 0);
    }
    ASSERT_EQ(chmod(dir.File("data").c_str(), 0700), 0) << "only the ledger's own folder is the ledger's to narrow";
    Ledger ledger(TestLedgerSettings(file, QStringLiteral("a")));
    ASSERT_TRUE(ledger.Record(DisconnectEvent()));
    ExpectPrivate(dir);
}

// In a folder others may write, another user may put a database, a
// companion or a link at the ledger's names: the station refuses to take it
// for its own, and says whose it is.
TEST(LedgerFiles, WhatAnotherUserPutAtItsNamesIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's files";
    constexpr uid_t kOtherUser = 1234;
    struct Case {
        const char* name; // planted at the ledger's name with this ending
        bool link;
        const char* says;
    };
    const Case cases[] = {
        {"", false, "belongs to another user"},
        {"-wal", false, "belongs to another user"},
        {"-journal", false, "belongs to another user"},
        {"", true, "is a link another user made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("ledger.sqlite") + c.name + (c.link ? " (link)" : ""));
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
        const std::string planted = dir.File(std::string("ledger.sqlite") + c.name);
        if (c.link)
            ASSERT_EQ(symlink(dir.File("elsewhere").c_str(), planted.c_str()), 0);
        else
            dir.Write(std::string("ledger.sqlite") + c.name, "");
        ASSERT_EQ(lchown(planted.c_str(), kOtherUser, kOtherUser), 0);
        AsOrdinaryUser station(dir);
        QString error;
        EXPECT_EQ(LedgerDatabase::OpenLocal(QString::fromStdString(dir.File("ledger.sqlite")), &error), nullptr);
        EXPECT_TRUE(error.contains(QString::fromStdString(planted)) && error.contains(QString::fromLatin1(c.says)))
            << error.toStdString();
    }
}

} // namespace
