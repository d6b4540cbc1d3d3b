#include "ledger/ledger_settings.h"

#include "tests/ledger/support/ledger_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(LedgerSettings, LocalFileLivesInTheXdgDataHome)
{
    ScopedEnvironment home("HOME", QStringLiteral("/home/operator"));
    {
        ScopedEnvironment data("XDG_DATA_HOME", QStringLiteral("/srv/data"));
        EXPECT_EQ(DefaultLocalLedgerFile(), QStringLiteral("/srv/data/stbcfg/ledger.sqlite"));
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(DefaultLocalLedgerFile(), QStringLiteral("/home/operator/.local/share/stbcfg/ledger.sqlite"));
    }
    {
        // A relative value is no XDG data home.
        ScopedEnvironment data("XDG_DATA_HOME", QStringLiteral("data"));
        EXPECT_EQ(DefaultLocalLedgerFile(), QStringLiteral("/home/operator/.local/share/stbcfg/ledger.sqlite"));
    }
}

TEST(LedgerSettings, SharedLedgerFromTheEnvironmentOverSelfinfo)
{
    TempDir dir;
    dir.Write("selfinfo.ini", "[default]\r\nCfgFile=a.ini\r\n[ledger]\r\nConnection = host=/run/a dbname=line1 \r\n"
                              "LocalFile=/srv/spool/ledger.sqlite\r\n");
    ScopedEnvironment variable(kSharedLedgerVariable, std::nullopt);
    LedgerSettings settings = StationLedgerSettings(QStringLiteral("selfinfo.ini"), QStringLiteral("2.1"));
    EXPECT_EQ(settings.sharedConnection, QStringLiteral("host=/run/a dbname=line1"));
    EXPECT_EQ(settings.localFile, QStringLiteral("/srv/spool/ledger.sqlite"));
    EXPECT_EQ(settings.version, QStringLiteral("2.1"));
    EXPECT_FALSE(settings.station.isEmpty());
    EXPECT_FALSE(settings.operatorName.isEmpty());

    ScopedEnvironment chosen(kSharedLedgerVariable, QStringLiteral("host=/run/b dbname=line2"));
    settings = StationLedgerSettings(QStringLiteral("selfinfo.ini"));
    EXPECT_EQ(settings.sharedConnection, QStringLiteral("host=/run/b dbname=line2"));
    EXPECT_FALSE(settings.version.isEmpty());
}

TEST(LedgerSettings, WithoutLedgerSectionTheStationKeepsItsLedgerToItself)
{
    TempDir dir;
    ScopedEnvironment variable(kSharedLedgerVariable, std::nullopt);
    ScopedEnvironment data("XDG_DATA_HOME", QString::fromStdString(dir.path()));
    const LedgerSettings settings = StationLedgerSettings(QStringLiteral("selfinfo.ini"));
    EXPECT_TRUE(settings.sharedConnection.isEmpty());
    EXPECT_EQ(settings.localFile, QString::fromStdString(dir.File("stbcfg/ledger.sqlite")));
}

} // namespace
