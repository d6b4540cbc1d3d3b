// A shortened shift through the station's window: whatever a box takes it
// gives back (descriptors, threads), and the ledger gains the same events for
// every box. Run under the sanitizers, the leak checker sees the whole shift.
#include "bench/scripted_shift.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

constexpr int kWarmUp = 50;
constexpr int kBoxes = 200;

TEST(ShiftTest, NothingGrowsBoxAfterBox)
{
    TempDir dir;
    ScriptedShift shift(dir.path(), UniqueLoopbackAddress(), std::string(STB_SAMPLES_DIR) + "/family4.ini");
    ASSERT_EQ(shift.Problem(), "");
    for (int n = 0; n < kWarmUp; ++n)
        ASSERT_TRUE(shift.RunCycle()) << shift.Problem();
    // Counted first: SQLite keeps a closed connection's descriptor for the
    // next one while the station's own connection holds its locks.
    const long long warmEvents = shift.RecordedEvents();
    const ProcessFigures warm = CurrentProcessFigures();
    for (int n = kWarmUp; n < kBoxes; ++n)
        ASSERT_TRUE(shift.RunCycle()) << shift.Problem();
    const long long endEvents = shift.RecordedEvents();
    const ProcessFigures end = CurrentProcessFigures();
    EXPECT_EQ(end.descriptors, warm.descriptors);
    EXPECT_EQ(end.threads, warm.threads);
    ASSERT_GT(warmEvents, 0);
    EXPECT_EQ(endEvents, warmEvents / kWarmUp * kBoxes) << "the same events for every box";
}

} // namespace
