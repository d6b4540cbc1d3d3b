#include "config/stations_on_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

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
    EXPECT_TRUE(second.Join(dir.File("link.ini").c_str())) << "the same file through a link";
    EXPECT_FALSE(second.Join(file.c_str())) << "joined already: nothing new";

    StationsOnFile third;
    EXPECT_FALSE(third.Join(dir.File("other.ini").c_str()));
    EXPECT_TRUE(third.Join(file.c_str()));
    first.reset();
    EXPECT_TRUE(StationsOnFile().Join(file.c_str())) << "the second and third are still there";

    EXPECT_FALSE(second.Join(dir.File("other.ini").c_str())) << "the second left the file for another";
    third.Join(dir.File("other.ini").c_str());
    EXPECT_FALSE(StationsOnFile().Join(file.c_str())) << "everyone has left";
}

} // namespace
