// The chart stays within a few thousand pixels whatever the span of the
// events it draws, and says in its title how it grouped them.
#include "reports/ledger_chart.h"

#include <gtest/gtest.h>

namespace {

HourFigures Hour(const char* utc, qint64 configured)
{
    HourFigures hour;
    hour.start = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate);
    hour.configured = configured;
    return hour;
}

struct SpanCase {
    const char* name;
    const char* first; // UTC hour starts; local time is eight hours later
    const char* last;
    ChartUnit unit;
    int unitsPerBin;
    std::size_t bins;
    const char* title;
};

TEST(LedgerChart, BinsKeepThePictureBoundedWhateverTheSpan)
{
    const SpanCase cases[] = {
        {"one shift", "2024-05-01T00:00:00Z", "2024-05-01T07:00:00Z", ChartUnit::Hour, 1, 8, "生产记录 每小时统计"},
        {"four days", "2024-05-01T00:00:00Z", "2024-05-04T23:00:00Z", ChartUnit::Hour, 1, 96, "生产记录 每小时统计"},
        {"a month", "2024-05-01T00:00:00Z", "2024-05-31T12:00:00Z", ChartUnit::Day, 1, 31, "生产记录 每天统计"},
        // Wednesday 2024-05-01 local lies in the week of Monday 04-29.
        {"half a year", "2024-05-01T00:00:00Z", "2024-10-31T00:00:00Z", ChartUnit::Week, 1, 27, "生产记录 每周统计"},
        {"three years", "2022-01-10T00:00:00Z", "2024-12-20T00:00:00Z", ChartUnit::Month, 1, 36, "生产记录 每月统计"},
        {"a clock set to 2000", "2000-01-01T00:00:00Z", "2026-03-01T00:00:00Z", ChartUnit::Year, 1, 27, "生产记录 每年统计"},
        {"a clock set to 1000", "1000-06-01T00:00:00Z", "2026-03-01T00:00:00Z", ChartUnit::Year, 11, 94, "生产记录 每11年统计"},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerSummary summary;
        summary.perHour = {Hour(c.first, 1), Hour(c.last, 3)};
        const ChartBins bins = BinSummary(summary);
        EXPECT_EQ(bins.unit, c.unit);
        EXPECT_EQ(bins.unitsPerBin, c.unitsPerBin);
        ASSERT_EQ(bins.bins.size(), c.bins);
        EXPECT_EQ(ChartTitle(bins).toStdString(), c.title);
        EXPECT_EQ(bins.bins.front().configured, 1) << "the first hour is in the first bin";
        EXPECT_EQ(bins.bins.back().configured, 3) << "the last hour is in the last bin";
        qint64 total = 0;
        for (const HourFigures& bin : bins.bins)
            total += bin.configured;
        EXPECT_EQ(total, 4);

        const QImage chart = DrawHourlyChart(summary);
        EXPECT_LE(chart.width(), 4000);
        EXPECT_LE(chart.height(), 600);
        EXPECT_LE(chart.sizeInBytes(), 16 * 1024 * 1024);
    }
}

// A station whose clock said 2000 for one event: that event has its bar,
// and the picture stays bounded.
TEST(LedgerChart, AnEventWithAWrongClockShows)
{
    LedgerSummary summary;
    summary.perHour = {Hour("2000-01-01T00:00:00Z", 1), Hour("2026-03-01T00:00:00Z", 40),
                       Hour("2026-03-01T01:00:00Z", 40), HourFigures{}};
    const QImage chart = DrawHourlyChart(summary);
    ASSERT_LE(chart.width(), 4000);
    const QRgb configured = kChartSeries[0].color.rgb();
    std::vector<int> columns;
    for (int x = 0; x < chart.width(); ++x) {
        if (chart.pixel(x, chart.height() - 81) == configured)
            columns.push_back(x);
    }
    ASSERT_FALSE(columns.empty());
    EXPECT_LT(columns.front(), 200) << "the year 2000 has a bar at the left";
    EXPECT_GT(columns.back(), chart.width() - 200) << "this year's bar at the right";
}

} // namespace
