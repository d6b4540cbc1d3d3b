// A scanned serial number costs one write of the configuration file, and the
// file holds the serial shown whenever it matters: before an exchange, before
// the page or the window changes, before another file is loaded, at close,
// and shortly after the last key. A kill at any moment leaves a whole file.
#include "production/serial_number.h"
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

const char* const kSerial = "b400000000000010000000D0D0123456";
const char* const kMac = "00:D0:D0:12:34:56";

// Counts the times a file in a folder is replaced (renamed into place).
class Replacements {
public:
    Replacements(const std::string& folder, std::string name) : name_(std::move(name))
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    }
    ~Replacements() { close(fd_); }
    int Count()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0 && name_ == event->name)
                    ++count_;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count_;
    }

private:
    int fd_ = -1;
    std::string name_;
    int count_ = 0;
};

TEST(SerialScanTest, AScanCostsOneWrite)
{
    BoxCycle cycle("family4.ini", BoxOfFamily(4));
    cycle.Connect();
    cycle.PauseAfterEntry(); // the emptying of the serial at login
    Replacements replaced(cycle.w.dir.path(), "cfg.ini");
    StationWindow::Type(cycle.Page(), IDC_SERIAL, kSerial);
    EXPECT_EQ(cycle.Text(IDC_MAC), kMac) << "the page follows every key at once";
    cycle.PauseAfterEntry();
    EXPECT_EQ(replaced.Count(), 1);
    EXPECT_EQ(cycle.FileValue("ProductID"), kSerial);
    EXPECT_EQ(cycle.FileValue("MacAddr"), kMac);
}

// A scanner types faster than a write: every key it queues arrives.
TEST(SerialScanTest, ScannedKeysAllArrive)
{
    BoxCycle cycle("family4.ini", BoxOfFamily(4));
    cycle.Connect();
    QWidget* serial = cycle.Page().GetDlgItem(IDC_SERIAL);
    const std::string text = kSerial;
    std::size_t next = 0;
    QTimer scanner;
    QObject::connect(&scanner, &QTimer::timeout, [&] {
        if (next == text.size()) {
            scanner.stop();
            return;
        }
        const QString key(QLatin1Char(text[next++]));
        QCoreApplication::postEvent(serial, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, key));
        QCoreApplication::postEvent(serial, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, key));
    });
    scanner.start(5);
    for (int i = 0; i < 200 && scanner.isActive(); ++i)
        QTest::qWait(5);
    cycle.PauseAfterEntry();
    EXPECT_EQ(cycle.Text(IDC_SERIAL), kSerial);
    EXPECT_EQ(cycle.FileValue("ProductID"), kSerial);
}

struct Moment {
    const char* name;
    std::function<void(BoxCycle&)> comes;
};

// At each of these moments the file holds the serial shown, without waiting
// for the operator's pause.
TEST(SerialScanTest, FileHoldsTheSerialWhenItMatters)
{
    const Moment moments[] = {
        {"an exchange starts",
         [](BoxCycle& c) {
             std::string inFile;
             c.sleeper.onPause = [&] { inFile = c.FileValue("ProductID"); };
             c.Click(IDC_CONFIGURE);
             EXPECT_EQ(inFile, kSerial) << "during the configure exchange";
         }},
        {"another page is shown", [](BoxCycle& c) { ASSERT_TRUE(c.w.Sheet().SetActivePage(1)); }},
        {"another window is activated",
         [](BoxCycle&) {
             QWidget other;
             other.show();
             QApplication::setActiveWindow(&other);
             StationWindow::Settle();
         }},
        {"the window is closed",
         [](BoxCycle& c) {
             c.w.Dialog().GetSafeHwnd()->close();
             StationWindow::Settle();
             ASSERT_TRUE(c.w.Dialog().IsEnded());
         }},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        BoxCycle cycle("family4.ini", BoxOfFamily(4));
        QApplication::setActiveWindow(cycle.w.Dialog().GetSafeHwnd());
        cycle.Connect();
        StationWindow::Type(cycle.Page(), IDC_SERIAL, kSerial);
        moment.comes(cycle);
        EXPECT_EQ(cycle.FileValue("ProductID"), kSerial);
    }
}

// Values entered for one file go to that file when another is loaded.
TEST(SerialScanTest, BrowseWritesTheEntryToTheFileItBelongsTo)
{
    BoxCycle cycle("family4.ini", BoxOfFamily(4));
    const std::string other = cycle.w.CopySample("family4.ini", "other.ini");
    cycle.Page().SetDlgItemText(IDC_SERIAL, QString::fromLatin1(kSerial));
    cycle.w.Browse(other);
    EXPECT_EQ(cycle.FileValue("ProductID"), kSerial);
    char otherId[64] = {};
    GetPrivateProfileStringA("StbCfg", "ProductID", "", otherId, sizeof otherId, other.c_str());
    EXPECT_STRNE(otherId, kSerial);
}

// Run only as the child of the kill test: scans serial numbers into the page
// of a station without a box, pausing now and then so the file is written,
// until it is killed. Tells the parent where its configuration file is.
TEST(SerialScanTest, DISABLED_ScanUntilKilled)
{
    StationWindow w;
    const std::string file = w.CopySample("family4.ini");
    w.Remember(file);
    w.Open();
    std::printf("%s\n", file.c_str());
    std::fflush(stdout);
    std::mt19937 random(static_cast<unsigned>(getpid()));
    for (unsigned n = 0;; ++n) {
        char serial[33];
        std::snprintf(serial, sizeof serial, "%032x", n * 2654435761u);
        w.Production().SetDlgItemText(IDC_SERIAL, QString());
        StationWindow::Type(w.Production(), IDC_SERIAL, serial);
        // Sometimes long enough a pause for the write, sometimes not.
        w.clock.Advance(std::chrono::milliseconds(100 + random() % 150));
        QTest::qWait(5);
    }
}

std::string ValueIn(const std::string& file, const char* key)
{
    char value[128] = {};
    GetPrivateProfileStringA("StbCfg", key, "<none>", value, sizeof value, file.c_str());
    return value;
}

TEST(SerialScanTest, KillDuringAScanLeavesAWholeFile)
{
    std::mt19937 random(12345);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {"/proc/self/exe", "--gtest_also_run_disabled_tests",
                              "--gtest_filter=SerialScanTest.DISABLED_ScanUntilKilled", nullptr};
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string lines;
        char chunk[512];
        for (ssize_t n; lines.find("cfg.ini\n") == std::string::npos && (n = read(out[0], chunk, sizeof chunk)) > 0;)
            lines.append(chunk, static_cast<std::size_t>(n));
        close(out[0]);
        const std::size_t end = lines.find("cfg.ini\n");
        ASSERT_NE(end, std::string::npos) << lines;
        const std::size_t start = lines.rfind('\n', end);
        const std::string file = lines.substr(start == std::string::npos ? 0 : start + 1, end + 7 - (start + 1));

        std::this_thread::sleep_for(std::chrono::milliseconds(400 + random() % 1000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        const std::string id = ValueIn(file, "ProductID");
        const std::string mac = ValueIn(file, "MacAddr");
        const bool untouched = id == "0000000000000000";
        EXPECT_TRUE(untouched || (id.size() == 32 && mac == MacFromSerial(id)))
            << "a serial and its own MAC, or the file as it was: " << id << " " << mac;
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "cfg.ini" || name == "selfinfo.ini" || name.starts_with("."))
                << "a visible leftover: " << name;
        }
        std::filesystem::remove_all(folder);
    }
}

} // namespace
