#include "ledger/ledger_settings.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QSysInfo>

#include <gtest/gtest.h>

namespace {

TEST(LedgerSettings, LocalFileLivesInTheXdgDataHome)
{
    ScopedEnv home("HOME", "/home/operator");
    {
        ScopedEnv data("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(DefaultLocalLedgerFile(), "/srv/data/stbcfg/ledger.sqlite");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(DefaultLocalLedgerFile(), "/home/operator/.local/share/stbcfg/ledger.sqlite");
    }
    {
        // A relative value is no XDG data home.
        ScopedEnv data("XDG_DATA_HOME", "data");
        EXPECT_EQ(DefaultLocalLedgerFile(), "/home/operator/.local/share/stbcfg/ledger.sqlite");
    }
}

TEST(LedgerSettings, SharedLedgerFromTheEnvironmentOverSelfinfo)
{
    TempDir dir;
    dir.Write("selfinfo.ini", "[default]\r\nCfgFile=a.ini\r\n[ledger]\r\nConnection = host=/run/a dbname=line1 \r\n"
                              "LocalFile=/srv/spool/ledger.sqlite\r\n");
    ScopedEnv variable(kSharedLedgerVariable, std::nullopt);
    LedgerSettings settings = StationLedgerSettings(QStringLiteral("selfinfo.ini"), "2.1");
    EXPECT_EQ(settings.sharedConnection, "host=/run/a dbname=line1");
    EXPECT_EQ(settings.localFile, "/srv/spool/ledger.sqlite");
    EXPECT_EQ(settings.version, "2.1");
    EXPECT_FALSE(settings.station.isEmpty());
    EXPECT_FALSE(settings.operatorName.isEmpty());

    ScopedEnv chosen(kSharedLedgerVariable, "host=/run/b dbname=line2");
    settings = StationLedgerSettings("selfinfo.ini");
    EXPECT_EQ(settings.sharedConnection, "host=/run/b dbname=line2");
    EXPECT_FALSE(settings.version.isEmpty());
}

TEST(LedgerSettings, WithoutLedgerSectionTheStationKeepsItsLedgerToItself)
{
    TempDir dir;
    ScopedEnv variable(kSharedLedgerVariable, std::nullopt);
    ScopedEnv data("XDG_DATA_HOME", dir.path());
    const LedgerSettings settings = StationLedgerSettings("selfinfo.ini");
    EXPECT_TRUE(settings.sharedConnection.isEmpty());
    EXPECT_EQ(settings.localFile, QString::fromStdString(dir.File("stbcfg/ledger.sqlite")));
}

} // namespace

namespace {

// Two stations on one PC tell themselves apart by name; the host name stays the default.
TEST(LedgerSettings, TheStationIsNamedByTheEnvironmentOrSelfinfoElseTheHost)
{
    struct Case {
        std::optional<std::string> variable;
        const char* selfinfo;
        QString station;
    };
    const Case cases[] = {
        {std::nullopt, "[ledger]\r\n", QSysInfo::machineHostName()},
        {std::nullopt, "[ledger]\r\nStation = line-2a \r\n", QStringLiteral("line-2a")},
        {"", "[ledger]\r\nStation=line-2a\r\n", QStringLiteral("line-2a")},
        {"bench 3", "[ledger]\r\nStation=line-2a\r\n", QStringLiteral("bench 3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selfinfo);
        TempDir dir;
        dir.Write("selfinfo.ini", c.selfinfo);
        ScopedEnv variable(kStationVariable, c.variable);
        EXPECT_EQ(StationLedgerSettings(QStringLiteral("selfinfo.ini")).station, c.station);
    }
}

} // namespace
