// A station killed at any moment of a write, as by a power switch or the
// kernel's OOM killer: the file is always one whole version, and what the
// killed writer left behind is hidden and goes with the next write.
#include "ini/profile.h"

#include "tests/ini/profile_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using ProfileKillTest = ProfileTest;

constexpr int kKills = 30;
// Large enough that a write takes a while, so kills land inside it.
constexpr std::size_t kFillSize = 256 * 1024;

// The serial number and a filler that grows with it, written together.
std::string Serial(unsigned n) { return std::to_string(n); }
std::string Fill(unsigned n) { return std::string(kFillSize + n % 7, static_cast<char>('a' + n % 26)); }

// The whole file after the write of version n; version 0 is the first file.
std::string Version(unsigned n)
{
    return "; line 7\r\n[Other]\r\nStbType=QMR426\r\n[StbCfg]\r\nMacAddr=00:11:22:33:44:55\r\nProductID=" +
           Serial(n) + "\r\nFill=" + Fill(n) + "\r\nDNS=10.0.0.1\r\n";
}

// Writes version after version, each from the one in the file, until killed.
[[noreturn]] void WriteForever(const std::string& path)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_DUMPABLE, 0);
    for (;;) {
        const unsigned n = GetPrivateProfileIntA("StbCfg", "ProductID", 0, path.c_str()) + 1;
        const std::string serial = Serial(n);
        const std::string fill = Fill(n);
        const ProfileEntry entries[] = {{"ProductID", serial.c_str()}, {"Fill", fill.c_str()}};
        if (WriteProfileStrings("StbCfg", entries, path.c_str()) != ProfileWrite::Changed)
            _exit(1);
    }
}

bool IsTemporaryOf(const std::string& name, const std::string& file)
{
    return name.starts_with("." + file + ".stbtmp-");
}

bool TemporaryExists(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (IsTemporaryOf(entry.path().filename().string(), "cfg.ini"))
            return true;
    return false;
}

TEST_F(ProfileKillTest, KilledWriterLeavesAWholeVersionAndOnlyHiddenLeftovers)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 100);

    Put(Version(0));
    unsigned last = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            WriteForever(Path());
        // Every other kill waits for a temporary file, so that a good share
        // of them land in the middle of a replacement.
        if (kill % 2 == 1) {
            const auto giveUp = std::chrono::steady_clock::now() + 5s;
            while (!TemporaryExists(Path("")) && std::chrono::steady_clock::now() < giveUp) {
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer failed before the kill";

        const unsigned n = GetPrivateProfileIntA("StbCfg", "ProductID", 0, Path().c_str());
        EXPECT_GE(n, last) << "a version went back";
        const std::string bytes = Bytes();
        ASSERT_TRUE(bytes == Version(n)) << "not a whole version: " << bytes.size() << " bytes for version " << n;
        last = n;
        for (const std::string& name : Names())
            EXPECT_TRUE(name == "cfg.ini" || IsTemporaryOf(name, "cfg.ini")) << name << " is visible";
    }
    EXPECT_GT(last, 0u) << "no write ever finished";

    ASSERT_TRUE(WritePrivateProfileStringA("StbCfg", "DNS", "10.0.0.2", Path().c_str()));
    EXPECT_EQ(Names(), std::vector<std::string>{"cfg.ini"}) << "the next write removes the leftovers";
}

} // namespace
