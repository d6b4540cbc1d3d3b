/*
 * Tests importing a configuration file, either at start-up from the path remembered in
 * CurrentCfgFile or from a file the user browses to. Each test writes an INI text into a temporary
 * directory and imports it into a fresh ConfigState. It then checks the ImportOutcome status
 * together with the model family, the record and the path left in the state. The cases cover how
 * the StbType text of section Other picks the family, which files are refused before the state
 * changes, which paths count as unopenable or overlong, and whether each sample file imports with
 * its expected family and DRM supplier.
 */
#include "config/config_import.h"

#include "tests/support/ini_text.h"
#include "safefile/file_replacement.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Picks which of the two import entry points Import drives.
enum class Variant { StartUp, Browse };

// Runs the chosen entry point on path. For StartUp it first copies path into CurrentCfgFile,
// because ImportAtStartUp takes no path and reads the file named there.
ImportOutcome Import(ConfigState& state, Variant variant, const std::string& path)
{
    if (variant == Variant::Browse)
        return ImportChosenFile(state, path.c_str());
    // Copies at most size minus one bytes, so the buffer's last byte, zero in a fresh state,
    // remains a terminator and a longer path is cut rather than overrunning the buffer.
    std::strncpy(state.CurrentCfgFile, path.c_str(), sizeof state.CurrentCfgFile - 1);
    return ImportAtStartUp(state);
}

std::string ConfigFile(const std::string& stbType)
{
    // Builds a minimal accepted file: section StbCfg with a MAC address and supplier 0, then
    // section Other with the model text under test and an InitIP that only the browse path reads.
    return IniText({"[StbCfg]", "MacAddr=00:d0:d0:00:00:01", "DRMSupplier=0", "[Other]",
                    "StbType=" + stbType, "InitIP=10.0.0.50"});
}

TEST(ImportTest, ModelTextDecidesTheFamilyAndItsReader)
{
    struct Case {
        const char* stbType;
        ModelFamily before;
        Variant variant;
        ModelFamily after;
    };
    // Each row holds the model text, the family preset before the import, the entry point and the
    // family expected after. An empty text resets to family 0, while an unmatched non-empty text
    // leaves the preset family in place, as the UNKNOWN-BOX rows and the start-up row with preset
    // 4 show.
    const Case cases[] = {
        {"", 3, Variant::Browse, 0},
        {"", 3, Variant::StartUp, 0},
        {"QMR410(HWDA-QSP-000)", 0, Variant::Browse, 1},
        {"QMR420(HWDT-VX742-000)", 0, Variant::StartUp, 2},
        {"xxQMR420V4-special", 0, Variant::StartUp, 2},
        {"R420V5", 0, Variant::Browse, 2},
        {"R420V5", 0, Variant::StartUp, 0}, // start-up does not test "R420V5"
        {"R420V5", 4, Variant::StartUp, 4},
        {"QMR420G(HWDT-VX742-000)", 0, Variant::StartUp, 3},
        {"QMR420(V2)(HWDT-VX742-000)", 0, Variant::Browse, 4},
        {"QMR470V2(HWDS-KM8109-000)", 0, Variant::Browse, 5},
        {"QMR410(HWDA-QSP-001) QMR470", 0, Variant::Browse, 5}, // a later group overrides
        {"UNKNOWN-BOX", 4, Variant::Browse, 4},
        {"UNKNOWN-BOX", 1, Variant::StartUp, 1},
        {"qmr410(hwda-qsp-000)", 2, Variant::Browse, 2}, // case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.stbType << "' "
                                        << (c.variant == Variant::Browse ? "browse" : "start-up"));
        // A fresh directory for every case, so no case can see a file left by an earlier one.
        TempDir dir;
        dir.Write("cfg.ini", ConfigFile(c.stbType));
        ConfigState state;
        state.CurrentModelFamily = c.before;
        const ImportOutcome outcome = Import(state, c.variant, dir.File("cfg.ini"));
        EXPECT_EQ(outcome.status, ImportStatus::Accepted);
        EXPECT_EQ(state.CurrentModelFamily, c.after);
        // The MAC address lands in the record selected by the new family, which shows that the
        // reader for the family after the import ran, not the reader for the preset one.
        EXPECT_STREQ(RecordInUse(state)->MacAddr(), "00:d0:d0:00:00:01") << "the family's reader ran";
        EXPECT_STREQ(state.Settings.InitIP, c.variant == Variant::Browse ? "10.0.0.50" : "")
            << "only Browse reads section Other";
        // The notice is expected only when start-up ends in family 3; browsing into family 3
        // raises none.
        EXPECT_EQ(outcome.r420gNotice, c.variant == Variant::StartUp && c.after == 3);
    }
}

TEST(ImportTest, FileWithoutOtherSectionIsFamilyZero)
{
    TempDir dir;
    // The file has the StbCfg mark but no section Other. It spells the key AucLience, which only
    // the family 0 reader takes, so the value landing in Family0Record confirms that reader ran.
    dir.Write("cfg.ini", IniText({"[StbCfg]", "AucLience=code"}));
    ConfigState state;
    state.CurrentModelFamily = 4;
    ASSERT_EQ(ImportChosenFile(state, dir.File("cfg.ini").c_str()).status, ImportStatus::Accepted);
    EXPECT_EQ(state.CurrentModelFamily, 0);
    EXPECT_STREQ(state.Family0Record.AucLicence, "code");
}

TEST(ImportTest, RefusedFilesChangeNothing)
{
    const std::string shortComment = "; " + std::string(88, 'c') + "\r\n"; // 92 bytes before the mark
    const std::string longComment = "; " + std::string(89, 'c') + "\r\n";  // the mark would end at byte 101
    struct Case {
        const char* name;
        std::string contents;
        ImportStatus status;
    };
    // The first two rows place the mark so it ends exactly at byte 100 or one byte later. Only the
    // first is accepted, so the mark must lie wholly within the first 100 bytes. A NUL byte before
    // the mark, a missing mark and an empty file are all refused.
    const Case cases[] = {
        {"mark ends at byte 100", shortComment + ConfigFile("QMR410(HWDA-QSP-000)"), ImportStatus::Accepted},
        {"mark straddles byte 100", longComment + ConfigFile("QMR410(HWDA-QSP-000)"),
         ImportStatus::NotConfigFile},
        {"mark after a NUL byte", std::string("x\0y\r\n", 5) + ConfigFile("QMR410(HWDA-QSP-000)"),
         ImportStatus::NotConfigFile},
        {"no mark at all", IniText({"[Other]", "StbType=QMR410(HWDA-QSP-000)"}), ImportStatus::NotConfigFile},
        {"empty file", "", ImportStatus::NotConfigFile},
    };
    for (const Case& c : cases) {
        for (Variant variant : {Variant::Browse, Variant::StartUp}) {
            SCOPED_TRACE(c.name);
            TempDir dir;
            dir.Write("cfg.ini", c.contents);
            ConfigState state;
            // Browse starts with an old remembered path so the test can see that it survives a
            // refusal. Start-up starts empty, and Import then copies the new path in.
            std::strcpy(state.CurrentCfgFile, variant == Variant::Browse ? "/old/file.ini" : "");
            state.CurrentModelFamily = 4;
            const std::string path = dir.File("cfg.ini");
            const ImportOutcome outcome = Import(state, variant, path);
            EXPECT_EQ(outcome.status, c.status);
            if (c.status == ImportStatus::Accepted) {
                EXPECT_EQ(state.CurrentModelFamily, 1);
                continue;
            }
            // A refused file leaves the preset family 4 in place, and that family's record stays
            // empty.
            EXPECT_EQ(state.CurrentModelFamily, 4);
            EXPECT_STREQ(state.Family4Record.MacAddr, "");
            EXPECT_STREQ(state.CurrentCfgFile, variant == Variant::Browse ? "/old/file.ini" : path.c_str())
                << "Browse keeps the old path; start-up keeps the remembered one";
        }
    }
}

TEST(ImportTest, UnreadableOrOverlongPathsAreReported)
{
    TempDir dir;
    ConfigState state;
    std::strcpy(state.CurrentCfgFile, "/old/file.ini");
    EXPECT_EQ(ImportChosenFile(state, dir.File("missing.ini").c_str()).status, ImportStatus::CannotOpen);
    EXPECT_EQ(ImportChosenFile(state, dir.path().c_str()).status, ImportStatus::CannotOpen) << "a directory";

    // Builds a path of exactly 200 characters inside the directory: 200 minus the directory's
    // length minus one for the separator.
    const std::string longName = dir.File(std::string(200 - dir.path().size() - 1, 'n'));
    ASSERT_EQ(longName.size(), 200u);
    dir.Write(longName.substr(dir.path().size() + 1), ConfigFile("QMR410(HWDA-QSP-000)"));
    // A 200-character path is refused as PathTooLong and the old path is kept, while the
    // 199-character path below is accepted and remembered whole. 199 is therefore the longest path
    // the import takes.
    EXPECT_EQ(ImportChosenFile(state, longName.c_str()).status, ImportStatus::PathTooLong);
    EXPECT_STREQ(state.CurrentCfgFile, "/old/file.ini");

    const std::string fits = longName.substr(0, 199);
    dir.Write(fits.substr(dir.path().size() + 1), ConfigFile("QMR410(HWDA-QSP-000)"));
    EXPECT_EQ(ImportChosenFile(state, fits.c_str()).status, ImportStatus::Accepted);
    EXPECT_EQ(std::string(state.CurrentCfgFile), fits);

    ConfigState fresh;
    // With no path remembered, start-up reports NoFile. A remembered path to an absent file gives
    // CannotOpen.
    EXPECT_EQ(ImportAtStartUp(fresh).status, ImportStatus::NoFile);
    std::strcpy(fresh.CurrentCfgFile, dir.File("missing.ini").c_str());
    EXPECT_EQ(ImportAtStartUp(fresh).status, ImportStatus::CannotOpen);
}

// Whatever a name turns out to be, the load ends at once: a pipe is not
// waited on, a device or a huge (sparse) file is not read without end.
TEST(ImportTest, WhatCannotBeAConfigurationFileIsRefusedAtOnce)
{
    TempDir dir;
    // Writes a valid file, then truncate sets its length. Growing it this way adds a hole rather
    // than written data, so the 8 GiB case costs no disk space. The last two rows sit exactly at
    // kReadBound and one byte past it.
    const auto sized = [&](const std::string& name, off_t size) {
        dir.Write(name, ConfigFile("QMR410(HWDA-QSP-000)"));
        EXPECT_EQ(truncate(dir.File(name).c_str(), size), 0);
        return dir.File(name);
    };
    // A named pipe that no writer ever opens; the test would hang if the import waited to read it.
    ASSERT_EQ(mkfifo(dir.File("pipe.ini").c_str(), 0644), 0);
    struct Case {
        const char* what;
        std::string path;
        ImportStatus status;
    };
    const Case cases[] = {
        {"a pipe", dir.File("pipe.ini"), ImportStatus::CannotOpen},
        {"a device", "/dev/zero", ImportStatus::CannotOpen},
        {"a folder", dir.path(), ImportStatus::CannotOpen},
        {"a sparse file of 8 GiB", sized("huge.ini", off_t{8} << 30), ImportStatus::TooLarge},
        {"one byte past the bound", sized("over.ini", static_cast<off_t>(kReadBound) + 1), ImportStatus::TooLarge},
        {"at the bound", sized("full.ini", static_cast<off_t>(kReadBound)), ImportStatus::Accepted},
    };
    for (const Case& c : cases) {
        for (Variant variant : {Variant::Browse, Variant::StartUp}) {
            SCOPED_TRACE(c.what);
            ConfigState state;
            state.CurrentModelFamily = 4;
            EXPECT_EQ(Import(state, variant, c.path).status, c.status);
            // The model text of every sized file selects family 1, so the family moves from 4 to 1
            // only when the file is accepted.
            EXPECT_EQ(state.CurrentModelFamily, c.status == ImportStatus::Accepted ? 1 : 4);
        }
    }
}

TEST(ImportTest, EverySampleFileImports)
{
    struct Case {
        const char* file;
        ModelFamily family;
        uint16_t supplier;
    };
    const Case cases[] = {
        {"family0.ini", 0, 0},
        {"family1.ini", 1, 0},
        {"family2_drm_orvik.ini", 2, 0},
        {"family2_drm_irdeto.ini", 2, 2},
        {"family2_drm_verimatrix.ini", 2, 3},
        {"family3.ini", 3, 0},
        {"family4.ini", 4, 0},
        {"family5_drm_none.ini", 5, 0},
        {"family5_drm_irdeto.ini", 5, 2},
        {"family5_drm_verimatrix.ini", 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ConfigState state;
        // STB_SAMPLES_DIR is a preprocessor macro naming the folder that holds the sample files.
        const std::string path = std::string(STB_SAMPLES_DIR) + "/" + c.file;
        ASSERT_EQ(ImportChosenFile(state, path.c_str()).status, ImportStatus::Accepted);
        EXPECT_EQ(state.CurrentModelFamily, c.family);
        EXPECT_EQ(state.CurrentDrmSupplier, c.supplier);
        EXPECT_STREQ(state.Settings.InitIP, "127.0.0.2");
        EXPECT_STREQ(state.Settings.SysPwd, "123456");
        // 17 characters is six two-digit hexadecimal octets plus five separators.
        EXPECT_EQ(std::strlen(RecordInUse(state)->MacAddr()), 17u);
    }
}

} // namespace
