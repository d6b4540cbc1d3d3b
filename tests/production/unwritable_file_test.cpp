// A configuration file the station may not write: the operator is told once,
// plainly, and can go on working; the file is never changed.
#include "resources/resource.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/qt/box_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <string>
#include <sys/stat.h>

namespace {

const char* const kSerial = "b400000000000010000000D0D0123456";
const std::string kWriteFailed = "配置文件写入失败";
const std::string kNotWritable = "配置文件不可写入";

std::size_t CountStarting(const std::vector<std::string>& texts, const std::string& start)
{
    return static_cast<std::size_t>(
        std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; }));
}

void SwitchTabAwayAndBack(BoxCycle& cycle)
{
    ASSERT_TRUE(cycle.w.Sheet().SetActivePage(1));
    ASSERT_TRUE(cycle.w.Sheet().SetActivePage(0));
}

// The file turns unwritable under a running station: a whole shift of boxes
// brings one message, however often the window empties or refills the serial.
TEST(UnwritableFileTest, OneFailureEpisodeShowsOneMessage)
{
    BoxCycle cycle("family4.ini", BoxOfFamily(4));
    ASSERT_EQ(chmod(cycle.cfgFile.c_str(), 0444), 0);
    AsOrdinaryUser user(cycle.w.dir);
    const std::string before = cycle.w.dir.Read("cfg.ini");

    std::vector<std::string> shown;
    for (int box = 0; box < 3; ++box) {
        SCOPED_TRACE(box);
        cycle.Click(IDC_CONNECT);
        StationWindow::Type(cycle.Page(), IDC_SERIAL, kSerial);
        SwitchTabAwayAndBack(cycle);
        cycle.Click(IDC_CONFIGURE);
        cycle.Click(IDC_SELF_TEST);
        cycle.Click(IDC_DISCONNECT);
        const std::vector<std::string> texts = cycle.w.prompter.Texts();
        shown.insert(shown.end(), texts.begin(), texts.end());
        cycle.w.prompter.Clear();
    }
    EXPECT_EQ(CountStarting(shown, kWriteFailed), 1u);
    EXPECT_EQ(CountStarting(shown, "机顶盒信息配置成功!!!"), 3u) << "the operator went on working";
    EXPECT_EQ(cycle.w.dir.Read("cfg.ini"), before);
}

// Loading a file the station cannot write says so at once and why; the file
// stays loaded, and the first failed write brings no second message.
TEST(UnwritableFileTest, LoadingAnUnwritableFileWarnsAtOnce)
{
    struct Case {
        const char* what;
        // Makes the copied file at path unwritable for the ordinary user, as
        // root; the name to load is path or the one it sets.
        std::function<void(std::string& path)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"a read-only file", [](std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0444), 0); },
         "原因: 当前用户没有写入该文件或其所在文件夹的权限"},
        {"another user's lock file beside it", [](std::string& path) {
             ASSERT_EQ(chmod(path.c_str(), 0666), 0);
             const std::string lock = path.substr(0, path.rfind('/') + 1) + ".cfg.ini.lock";
             ASSERT_EQ(close(open(lock.c_str(), O_CREAT | O_WRONLY, 0666)), 0);
             ASSERT_EQ(chown(lock.c_str(), 1234, 1234), 0);
         }, "原因: 文件旁的锁文件(.文件名.lock)不是能写该文件的用户的普通文件"},
        {"another user's link in a shared sticky folder", [](std::string& path) {
             ASSERT_EQ(chmod(path.c_str(), 0666), 0);
             const std::string shared = path.substr(0, path.rfind('/') + 1) + "shared";
             ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
             ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
             ASSERT_EQ(symlink(path.c_str(), (shared + "/unit.ini").c_str()), 0);
             ASSERT_EQ(lchown((shared + "/unit.ini").c_str(), 1234, 1234), 0);
             path = shared + "/unit.ini";
         }, "原因: 文件名是不能跟随的符号链接"},
    };
    for (const Case& c : cases) {
        for (const auto load : {StationWindow::Load::StartUp, StationWindow::Load::Browse}) {
            SCOPED_TRACE(std::string(c.what) + ", " + StationWindow::NameOf(load));
            StationWindow w;
            std::string path = w.CopySample("family4.ini");
            ASSERT_NO_FATAL_FAILURE(c.spoil(path));
            AsOrdinaryUser user(w.dir);
            if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) {
                SUCCEED() << "the kernel itself refuses the link (fs.protected_symlinks): nothing to load";
                continue;
            }
            w.OpenWith(path, load);
            const std::vector<std::string> texts = w.prompter.Texts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].rfind(kNotWritable, 0), 0u) << texts[0];
            EXPECT_NE(texts[0].find(path), std::string::npos) << "names the file";
            EXPECT_NE(texts[0].find(c.reason), std::string::npos) << "says why: " << texts[0];
            EXPECT_EQ(StationWindow::Text(w.Dialog(), IDC_CFG_FILE_NAME), path);
            EXPECT_TRUE(w.station.config.CfgFileLoaded);
            EXPECT_EQ(w.station.config.CurrentModelFamily, 4);

            w.prompter.Clear();
            w.Production().SetDlgItemText(IDC_SERIAL, QString::fromLatin1(kSerial));
            EXPECT_TRUE(w.prompter.Texts().empty()) << "already told";
        }
    }
}

} // namespace
