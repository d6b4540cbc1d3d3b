// The stbcfg program itself, run as a user runs it; without a display unless
// a test says otherwise.
#include "ledger/ledger.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <iterator>

namespace {

// Unsets every variable through which Qt could find a display, so the program runs as on a machine
// without one.
const std::map<std::string, std::optional<std::string>> kNoDisplay = {
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};

// Runs the built program named by STB_STBCFG with these arguments and no display.
ProgramRun Stbcfg(const std::vector<std::string>& args) { return RunProgram(STB_STBCFG, args, kNoDisplay); }

// Counts newline bytes, so a one-line message with its newline counts 1.
std::size_t Lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool HasLine(const std::string& text, const std::string& line)
{
    // The leading newline lets the first line match as well. The line must also end in a newline,
    // so only whole lines match: HasLine("a\nb\n", "b") is true, while HasLine("ab\n", "b") is
    // false.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(CommandLineTest, HelpAndVersionNeedNoDisplay)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    // Each case lists lines that must appear whole on standard output; other lines may appear too.
    const Case cases[] = {
        {{"--help"}, {"  stbcfg check FILE [--family N]", "  -v, --version    Displays version information.", "  --style <STYLE>  Draws the window in another Qt style (default: windows)."}},
        {{"-h"}, {"  stbcfg check FILE [--family N]"}},
        {{"check", "--help"}, {"Usage: stbcfg check FILE [--family N]",
                               "Exit status: 0 nothing to look at, 1 findings, 2 the file cannot be read or the "
                               "station would refuse it,",
                               "or the report cannot be written."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const ProgramRun run = Stbcfg(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        for (const std::string& line : c.lines)
            EXPECT_TRUE(HasLine(run.out, line)) << line << " not in:\n" << run.out;
    }

    // The version line gives STB_RELEASE, followed either by a git revision or by "revision
    // unknown", and is exactly one line.
    for (const char* option : {"--version", "-v"}) {
        const ProgramRun run = Stbcfg({option});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.starts_with("stbcfg " STB_RELEASE " (git ") ||
                    run.out == "stbcfg " STB_RELEASE " (revision unknown)\n")
            << run.out;
        EXPECT_EQ(Lines(run.out), 1u);
    }
}

// No display, a display named but not there (a stale DISPLAY over ssh), or a
// platform that is not installed: one line that says why, not Qt's abort.
// Qt's -style is the window's option: taken, then the display is missing.
TEST(CommandLineTest, WindowThatCannotOpenIsOneLineAndStatusTwo)
{
    const std::string noDisplay = "stbcfg: no display for the station window";
    const std::string cannotOpen = "stbcfg: cannot open the display for the station window (";
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::optional<std::string>> env;
        std::string beginning;
        std::string reason;
    };
    // The first four cases have no display at all, with or without Qt's -style and a file. The
    // last two name a display that is not there or a platform that is not installed, and the
    // message must contain that name.
    const Case cases[] = {
        {{}, kNoDisplay, noDisplay, ""},
        {{"cfg.ini"}, kNoDisplay, noDisplay, ""},
        {{"-style", "fusion"}, kNoDisplay, noDisplay, ""},
        {{"--style", "fusion", "cfg.ini"}, kNoDisplay, noDisplay, ""},
        {{}, {{"DISPLAY", ":97531"}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}},
         cannotOpen, ":97531"},
        {{}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "nosuchplatform"}},
         cannotOpen, "nosuchplatform"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.args.empty() ? std::string("(no arguments)") : c.args[0]) + " " + c.reason);
        const ProgramRun run = RunProgram(STB_STBCFG, c.args, c.env);
        EXPECT_EQ(run.status, 2) << "no Qt abort";
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_TRUE(run.err.starts_with(c.beginning)) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
}

TEST(CommandLineTest, UsageErrorsAreStatusTwoWithAPointerToHelp)
{
    // Unknown options, -style without a value, two files, check with no file or with two, family 6
    // or x, and an unknown check option must each be a usage error.
    const std::vector<std::string> cases[] = {
        {"--bogus"}, {"-bogus"}, {"-style"}, {"a.ini", "b.ini"}, {"check"}, {"check", "a.ini", "b.ini"},
        {"check", "--family", "6", "a.ini"}, {"check", "--family", "x", "a.ini"}, {"check", "--bogus", "a.ini"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const ProgramRun run = Stbcfg(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Each usage error must mention --help followed by a closing parenthesis on standard
        // error.
        EXPECT_NE(run.err.find("--help)"), std::string::npos) << run.err;
    }
}

// ---- stbcfg check: a table of files, from one sample changed per case.

std::string Sample(const std::string& name)
{
    // Reads a sample whole, byte for byte, from STB_SAMPLES_DIR; a missing file gives an empty
    // string.
    std::ifstream in(std::string(STB_SAMPLES_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // Replaces only the first occurrence. If the text is not found, the current test fails but the
    // input comes back unchanged, so the case still runs.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string Utf16LeWithMark(const std::string& gbk)
{
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    // Four output bytes per input byte leave room to spare: each GBK character is one or two bytes
    // and becomes one two-byte UTF-16 unit.
    std::string out(gbk.size() * 4, '\0');
    char* in = const_cast<char*>(gbk.data());
    std::size_t inLeft = gbk.size();
    char* at = out.data();
    std::size_t outLeft = out.size();
    // A failed conversion fails the test but still returns what was converted.
    EXPECT_NE(iconv(cd, &in, &inLeft, &at, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    // Trims the buffer to the bytes written, then prefixes FF FE, the UTF-16LE byte order mark.
    out.resize(out.size() - outLeft);
    return "\xFF\xFE" + out;
}

TEST(CheckCommandTest, FilesOfEveryKindGiveTheirStatusAndFindings)
{
    const std::string sample = Sample("family1.ini");
    struct Case {
        const char* name;
        std::string contents;
        int status;
        std::vector<std::string> lines;
    };
    // Each case changes family1.ini in one or two places and lists report lines that must appear
    // whole. Status 0 means no findings, 1 findings, and 2 a file the station refuses. Worked
    // numbers: 300 mod 256 is 44 for the 8-bit NetType. 99999999999 mod 2^32 is 1215752191, whose
    // low 16 bits give 59391 for Volume.
    const Case cases[] = {
        {"clean", sample, 0,
         {"[StbCfg]", "[Other]", "  MacAddr = \"00:d0:d0:00:02:00\"", "  TVStandard = 1  (0 in the file means 1)",
          "  [StbCfg] ProxyHttpPort = \"0\"  (has no effect on the record)", "no findings"}},
        {"missing keys", Replaced(Replaced(sample, "HomePage=", "; HomePage="), "\r\ndog=1", ""), 1,
         {"  HomePage = \"\"  ! missing: default", "  dog = 80  ! missing: default", "2 findings"}},
        {"misspelt key", Replaced(sample, "MacAddr=", "MacAdr="), 1,
         {"  MacAddr = \"\"  ! missing: default",
          "  [StbCfg] MacAdr = \"00:d0:d0:00:02:00\"  ! no reader uses this key; did you mean MacAddr?",
          "2 findings"}},
        {"clamped values", Replaced(Replaced(sample, "NetType=3", "NetType=300"), "ServicePwd=888888",
                                    "ServicePwd=1234567890123456789012345"),
         1,
         {"  NetType = 44  ! 300 does not fit the 8-bit unsigned field: stored as 44",
          // A password is checked like any text and never shown.
          "  ServicePwd = <hidden>  ! cut to 19 bytes from 25: <hidden>",
          "2 findings"}},
        {"UTF-8 text", Replaced(sample, "PppoeUser=pppoe_user01", "PppoeUser=用户"), 1,
         {"  PppoeUser = \"鐢ㄦ埛\"  ! UTF-8 text: the box gets these bytes as code page 936", "1 finding"}},
        {"UTF-16 file", Utf16LeWithMark(sample), 2,
         {"  ! UTF-16LE text: the station expects code page 936",
          "  ! the station refuses this file: \"[StbCfg]\" is not within its first 100 bytes"}},
        {"malformed addresses",
         Replaced(Replaced(Replaced(sample, "IpAddr=192.168.10.101", "IpAddr=192.168.10.300"), "MacAddr=00:d0:d0:00:02:00",
                           "MacAddr=:::::"),
                  "Volume=50", "Volume=99999999999"),
         1,
         {"  MacAddr = \":::::\"  (no MAC address, as after every box: the next box's MAC address comes from its "
          "serial number alone)",
          "  IpAddr = \"192.168.10.300\"  ! \"192.168.10.300\" is not an IPv4 address (four numbers from 0 to 255 "
          "joined by dots)",
          "  Volume = 59391  ! 99999999999 does not fit 32 bits: read as 59391 (the 16-bit unsigned field keeps the "
          "low bits of 1215752191)",
          "2 findings"}},
    };
    // Each case gets a fresh folder, and nothing may reach standard error, whatever the status.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("cfg.ini", c.contents);
        const ProgramRun run = Stbcfg({"check", dir.File("cfg.ini")});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, "");
        for (const std::string& line : c.lines)
            EXPECT_TRUE(HasLine(run.out, line)) << line << " not in:\n" << run.out;
    }
}

// A file the station would not load says so before anything else, and the
// status is the one of a file that cannot be used, not of a small finding.
TEST(CheckCommandTest, RefusedFileSaysSoFirstWithStatusTwo)
{
    TempDir dir;
    // A comment line of 122 characters plus CRLF comes first, so [StbCfg] starts after the first
    // 100 bytes.
    dir.Write("cfg.ini", "; " + std::string(120, '-') + "\r\n" + Sample("family1.ini"));
    const ProgramRun run = Stbcfg({"check", dir.File("cfg.ini")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "");
    const std::string first = dir.File("cfg.ini") + ": family 1 (StbType \"QMR410(HWDA-QSP-001)\")\n"
                              "  ! the station refuses this file: \"[StbCfg]\" is not within its first 100 bytes\n";
    EXPECT_TRUE(run.out.starts_with(first)) << run.out;
    // Searching on from the end of those first lines, "refuses" must not appear again.
    EXPECT_EQ(run.out.find("refuses", first.size()), std::string::npos) << "told once";
}

TEST(CheckCommandTest, FamilyChosenOnTheCommandLineOverridesStbType)
{
    TempDir dir;
    dir.Write("cfg.ini", Sample("family1.ini"));
    // --family 0 overrides the StbType of a family 1 file, and the header names both. Family 0
    // spells one key differently, so that key is reported missing and the status is 1.
    const ProgramRun run = Stbcfg({"check", "--family", "0", dir.File("cfg.ini")});
    const std::string header = ": family 0 (--family, StbType \"QMR410(HWDA-QSP-001)\")\n";
    EXPECT_TRUE(run.out.starts_with(dir.File("cfg.ini") + header))
        << run.out;
    EXPECT_TRUE(HasLine(run.out, "  AucLience = \"\"  ! missing: default")) << "family 0 spells it so";
    EXPECT_EQ(run.status, 1);
}

bool HasControlBytes(const std::string& text)
{
    // A control byte is any byte below 0x20 except the newline, or 0x7F.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\n') || byte == 0x7F;
    });
}

// A hostile file must not hide its own findings: erase-line and cursor-up
// sequences, a bell or a DEL in its values, names or its own name come out
// as \xNN, on standard output and on standard error alike.
TEST(CheckCommandTest, ControlBytesAreShownEscaped)
{
    TempDir dir;
    // The file name itself holds an erase-line sequence and a newline, which must come out as \x1B
    // and \x0A.
    const std::string name = "unit\x1b[2K\n.ini";
    // The new value ends the PppoeUser line early and adds a key with a bell in its name and a DEL
    // value, then a section whose name holds an escape sequence. So values, key names and section
    // names are each checked.
    dir.Write(name, Replaced(Sample("family1.ini"), "PppoeUser=pppoe_user01",
                             "PppoeUser=ab\x1b[2K\x1b[1Acd\r\nBell\x07Tone=\x7f\r\n[Hide\x1b[8m]\r\nx=1"));
    const ProgramRun run = Stbcfg({"check", dir.File(name)});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(HasControlBytes(run.out)) << run.out;
    EXPECT_TRUE(run.out.starts_with(dir.File("unit\\x1B[2K\\x0A.ini") + ": family 1")) << run.out;
    for (const std::string line : {"  PppoeUser = \"ab\\x1B[2K\\x1B[1Acd\"",
                                   "  [StbCfg] Bell\\x07Tone = \"\\x7F\"  ! no reader uses this key",
                                   "  ! no reader uses section [Hide\\x1B[8m]"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;

    // A missing file whose name holds a cursor-up sequence must be named escaped in the error too.
    const ProgramRun missing = Stbcfg({"check", dir.File("gone\x1b[1A.ini")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "stbcfg check: cannot read " + dir.File("gone\\x1B[1A.ini") + ": No such file or directory\n");
    // An option holding an escape sequence is a usage error, and that error must be escaped as
    // well.
    const ProgramRun usage = Stbcfg({"check", "--fam\x1b[2Kily", "x.ini"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_FALSE(HasControlBytes(usage.err)) << usage.err;
}

// Runs stbcfg as the unprivileged user "nobody", so permissions apply even to
// root; a copy in dir, as the build tree may lie where that user cannot go.
ProgramRun StbcfgAsOrdinaryUser(const TempDir& dir, const std::vector<std::string>& args,
                                const std::map<std::string, std::optional<std::string>>& env = kNoDisplay)
{
    // The copy and dir are opened to 0755, so the unprivileged user can reach and run the program.
    const std::string copy = dir.File("stbcfg");
    std::filesystem::copy_file(STB_STBCFG, copy, std::filesystem::copy_options::overwrite_existing);
    chmod(copy.c_str(), 0755);
    chmod(dir.path().c_str(), 0755);
    return RunProgramAsOrdinaryUser(copy, args, env);
}

// A report that cannot be written whole (a full disk, here /dev/full) is no
// report: status 2, and why.
TEST(CheckCommandTest, ReportThatCannotBeWrittenIsStatusTwoAndSaysWhy)
{
    // Every write to /dev/full fails with no space left, so the report can never be written.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    TempDir dir;
    dir.Write("cfg.ini", Sample("family1.ini"));
    // The shell points standard output at /dev/full and execs stbcfg, with $0 and $1 holding the
    // program and the file. The paths thus need no quoting inside the command text.
    const ProgramRun run = RunProgram("/bin/sh", {"-c", "exec \"$0\" check \"$1\" >/dev/full", STB_STBCFG,
                                                  dir.File("cfg.ini")}, kNoDisplay);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "stbcfg check: cannot write the report: No space left on device\n");
}

TEST(CheckCommandTest, UnreadableFileIsStatusTwoAndSaysWhy)
{
    TempDir dir;
    // The folder is opened to others, so the unprivileged user reaches each file and meets only
    // that case's own obstacle.
    chmod(dir.path().c_str(), 0755);
    dir.Write("locked.ini", Sample("family1.ini"));
    // Mode 0 grants reading to no one. Running as the ordinary user makes this hold even when the
    // tests run as root.
    chmod(dir.File("locked.ini").c_str(), 0);
    ASSERT_EQ(mkfifo(dir.File("pipe.ini").c_str(), 0644), 0);
    dir.Write("huge.ini", Sample("family1.ini"));
    // 8 << 30 bytes is 8 GiB, far above the 16 MiB bound, yet truncate writes no data to make it.
    ASSERT_EQ(truncate(dir.File("huge.ini").c_str(), off_t{8} << 30), 0) << "sparse";
    struct Case {
        std::string path;
        const char* reason;
    };
    // A pipe is not waited on, a device or a huge file not read without end.
    const Case cases[] = {
        {dir.File("absent.ini"), "No such file or directory"},
        {dir.path(), "Is a directory"},
        {dir.File("locked.ini"), "Permission denied"},
        {dir.File("pipe.ini"), "not a regular file (a pipe, device or socket)"},
        {"/dev/zero", "not a regular file (a pipe, device or socket)"},
        {dir.File("huge.ini"), "larger than 16 MiB, more than any configuration file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each failure writes nothing to standard output and one line to standard error, naming
        // the path and the reason.
        const ProgramRun run = StbcfgAsOrdinaryUser(dir, {"check", c.path});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "stbcfg check: cannot read " + c.path + ": " + c.reason + "\n");
    }
}

// The ledger is read without a window: the station's own database (in the
// user's data folder) as CSV or JSON, and a shift's summary drawn as a picture.
// The station's own ledger in dir, and no display.
std::map<std::string, std::optional<std::string>> LedgerEnvironment(const TempDir& dir)
{
    // Starts with no display and points the data and config folders into dir, so the ledger lives
    // at data/stbcfg/ledger.sqlite. STBCFG_LEDGER is unset, so no other ledger is named.
    std::map<std::string, std::optional<std::string>> env = kNoDisplay;
    env["XDG_DATA_HOME"] = dir.File("data");
    env["XDG_CONFIG_HOME"] = dir.File("config");
    env["STBCFG_LEDGER"] = std::nullopt;
    // Qt warns of this at start-up; the commands print their own lines only.
    env["XDG_RUNTIME_DIR"] = std::nullopt;
    return env;
}

// One box's login in the ledger of LedgerEnvironment(dir), at station line-1.
void RecordALogin(const TempDir& dir)
{
    // Writes one login event through the Ledger library into the file the commands read, with
    // station line-1 so the export can be matched on it.
    LedgerSettings settings;
    settings.localFile = QString::fromStdString(dir.File("data/stbcfg/ledger.sqlite"));
    settings.station = QStringLiteral("line-1");
    Ledger ledger(settings);
    ledger.BeginCycle();
    ASSERT_TRUE(ledger.Record(LoginEvent("127.0.0.2", true, "QMR426(HWDT-VX742-000)", 4)));
}

TEST(LedgerCommandTest, ExportAndChartNeedNoDisplay)
{
    TempDir dir;
    const auto env = LedgerEnvironment(dir);
    // With nothing recorded, export still succeeds: it prints only the CSV header and a note on
    // standard error.
    const ProgramRun nothing = RunProgram(STB_STBCFG, {"ledger", "export", "--format", "csv"}, env);
    EXPECT_EQ(nothing.status, 0) << "no ledger yet reads as an empty one";
    EXPECT_EQ(nothing.out, "time,station,operator,version,cycle,mode,kind,ok,message,box_address,product_id,mac_addr,"
                           "ip_addr,details,event_id\r\n");
    EXPECT_NE(nothing.err.find("nothing has been recorded on this station"), std::string::npos) << nothing.err;

    ASSERT_NO_FATAL_FAILURE(RecordALogin(dir));
    const ProgramRun csv = RunProgram(STB_STBCFG, {"ledger", "export", "--format", "csv"}, env);
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.err, "");
    EXPECT_TRUE(csv.out.starts_with("time,station,operator,version,cycle,mode,kind,")) << csv.out;
    EXPECT_NE(csv.out.find(",line-1,"), std::string::npos) << csv.out;

    // The summary chart must be a PNG file, which is checked by its signature bytes.
    const ProgramRun chart =
        RunProgram(STB_STBCFG, {"ledger", "summary", "--chart", dir.File("shift.png")}, env);
    EXPECT_EQ(chart.status, 0) << chart.err;
    EXPECT_EQ(chart.err, "");
    std::ifstream png(dir.File("shift.png"), std::ios::binary);
    const std::string head(std::istreambuf_iterator<char>(png), {});
    EXPECT_TRUE(head.starts_with("\x89PNG")) << "a picture was drawn";

    // xml is not a format the export takes, so it is a usage error with status 2.
    const ProgramRun usage = RunProgram(STB_STBCFG, {"ledger", "export", "--format", "xml"}, env);
    EXPECT_EQ(usage.status, 2);
    const ProgramRun help = RunProgram(STB_STBCFG, {"ledger", "--help"}, env);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: stbcfg ledger export --format csv|json")) << help.out;
}

// An ordinary user's chart never goes through another user's link planted
// at its name in a shared sticky folder such as /tmp.
TEST(LedgerCommandTest, ChartIsNeverWrittenThroughAnotherUsersLink)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant another user's link";
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(RecordALogin(dir));
    // The whole ledger tree goes to the unprivileged user's id, so that user can open it when the
    // command runs as that user.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.File("data")))
        ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0) << "the ordinary user's ledger";
    // A shared folder with the sticky bit, as /tmp has. chmod follows mkdir because the umask may
    // have cleared bits.
    ASSERT_EQ(mkdir(dir.File("shared").c_str(), 01777), 0);
    ASSERT_EQ(chmod(dir.File("shared").c_str(), 01777), 0);
    dir.Write("victim", "victim");
    // The victim is writable by anyone, so only the program's refusal of the link keeps it
    // unchanged.
    ASSERT_EQ(chmod(dir.File("victim").c_str(), 0666), 0);
    const std::string chart = dir.File("shared/shift.png");
    ASSERT_EQ(symlink(dir.File("victim").c_str(), chart.c_str()), 0);
    // The link belongs to a third user id, neither root nor the one running the command.
    ASSERT_EQ(lchown(chart.c_str(), 1234, 1234), 0);

    const ProgramRun planted = StbcfgAsOrdinaryUser(dir, {"ledger", "summary", "--chart", chart}, LedgerEnvironment(dir));
    // The chart command fails with status 1 and names the chart path in its last error line.
    EXPECT_EQ(planted.status, 1) << planted.err;
    EXPECT_TRUE(planted.err.ends_with("Cannot write the chart to " + chart + ": Operation not permitted\n"))
        << planted.err;
    EXPECT_EQ(dir.Read("victim"), "victim");
}

} // namespace
