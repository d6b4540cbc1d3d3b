/*
 * Tests StationsOnFile::Join, which returns true only when the join finds other live stations
 * holding the same file loaded. The first test moves stations between two files, through a
 * symbolic link and by destruction, and checks what each join sees. It shows that a station holds
 * one file at a time. The second test puts a pipe, a folder or a link at the companion name
 * ".cfg.ini.stations" and checks that Join returns false without blocking.
 */
#include "config/stations_on_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

TEST(StationsOnFileTest, AStationSeesTheOthersThatHoldTheFileLoaded)
{
    TempDir dir;
    dir.Write("cfg.ini", "[StbCfg]\r\n");
    dir.Write("other.ini", "[StbCfg]\r\n");
    ASSERT_EQ(symlink(dir.File("cfg.ini").c_str(), dir.File("link.ini").c_str()), 0);
    const std::string file = dir.File("cfg.ini");

    auto first = std::make_unique<StationsOnFile>();
    EXPECT_FALSE(first->Join(file.c_str())) << "alone";
    StationsOnFile second;
    // The link leads to cfg.ini, so stations are matched by the file itself, not by the path
    // given.
    EXPECT_TRUE(second.Join(dir.File("link.ini").c_str())) << "the same file through a link";
    // A station joining the file it already holds finds no one new and gets false.
    EXPECT_FALSE(second.Join(file.c_str())) << "joined already: nothing new";

    StationsOnFile third;
    EXPECT_FALSE(third.Join(dir.File("other.ini").c_str()));
    // Third held other.ini, and joining cfg.ini moves it there. The false at the second station's
    // move to other.ini below shows third left other.ini.
    EXPECT_TRUE(third.Join(file.c_str()));
    first.reset();
    // The temporary joins and is destroyed at the end of this statement, so it does not stay on
    // the file.
    EXPECT_TRUE(StationsOnFile().Join(file.c_str())) << "the second and third are still there";

    EXPECT_FALSE(second.Join(dir.File("other.ini").c_str())) << "the second left the file for another";
    // Moves third away, so cfg.ini is left with no live station.
    third.Join(dir.File("other.ini").c_str());
    EXPECT_FALSE(StationsOnFile().Join(file.c_str())) << "everyone has left";
}

// Whatever another user put at the companion's name, a station loading the
// file goes on at once and takes no part.
TEST(StationsOnFileTest, WhatIsNoRegularFileAtTheCompanionsNameIsPassedOver)
{
    struct Case {
        const char* what;
        void (*plant)(const std::string& companion, const TempDir& dir);
    };
    const Case cases[] = {
        {"a pipe", [](const std::string& companion, const TempDir&) { ASSERT_EQ(mkfifo(companion.c_str(), 0666), 0); }},
        {"a folder", [](const std::string& companion, const TempDir&) { ASSERT_EQ(mkdir(companion.c_str(), 0777), 0); }},
        {"a link", [](const std::string& companion, const TempDir& dir) {
             dir.Write("elsewhere", "");
             ASSERT_EQ(symlink(dir.File("elsewhere").c_str(), companion.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("cfg.ini", "[StbCfg]\r\n");
        const std::string companion = dir.File(".cfg.ini.stations");
        ASSERT_NO_FATAL_FAILURE(c.plant(companion, dir));
        // Join runs on another thread so that an open blocking on a pipe cannot hang the test. The
        // reference capture of dir stays valid because get() is called before the iteration ends.
        auto joined = std::async(std::launch::async, [&] { return StationsOnFile().Join(dir.File("cfg.ini").c_str()); });
        if (joined.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "the station waits for a writer of the pipe";
            // Opening the pipe for writing without blocking lets a reader's blocked open complete,
            // so get() can return.
            close(open(companion.c_str(), O_WRONLY | O_NONBLOCK)); // lets it go
        }
        EXPECT_FALSE(joined.get());
    }
}

} // namespace
