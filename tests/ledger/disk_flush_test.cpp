// A box cycle costs the disk one flush, at its configure, which must be on
// the disk before the box receives the record; every other event survives
// the station being killed as soon as it is recorded (the kill test) and
// reaches the disk with the next configure or when the ledger closes.
#include "tests/ledger/support/writer_process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The flushes a writer of cycles box cycles makes, counted by strace.
int FlushesOf(int cycles)
{
    TempDir dir;
    const ProgramRun run =
        RunProgram("/usr/bin/strace", {"-f", "-qq", "-e", "trace=fsync,fdatasync", "-o", dir.File("flushes"),
                              LedgerWriterProgram(), dir.File("ledger.sqlite"), "line-1", std::to_string(cycles)},
                   // The leak checker cannot run under a tracer.
                   {{"LEDGER_WRITER_CYCLES", "1"}, {"LSAN_OPTIONS", "detect_leaks=0"}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    EXPECT_EQ(run.status, 0) << run.err;
    std::ifstream log(dir.File("flushes"));
    int flushes = 0;
    for (std::string line; std::getline(log, line);)
        flushes += line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos;
    return flushes;
}

TEST(DiskFlushTest, EachBoxCycleFlushesOnceAtItsConfigure)
{
    // Six events a cycle, each recorded on its own as the page records them.
    const int few = FlushesOf(5);
    const int many = FlushesOf(25);
    EXPECT_EQ(many - few, 20) << "one flush for each of the twenty more cycles";
    EXPECT_LT(few, 5 * 6) << "fewer flushes than events, the ledger's creation and close included";
}

} // namespace
