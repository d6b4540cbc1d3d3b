// The per-hour figures of a summary as a bar chart a shift lead reads at a
// glance: one group of bars per bin (configured, self-test passed, self-test
// failed, failures, read back and verified, configured but not verified), a
// scale, bin labels in local time and a legend.
//
// The bins are hours, days, weeks, months or years, the smallest that keep
// the picture within a few thousand pixels whatever the events' span (a
// station whose clock was wrong for one event adds a bin far away, not
// millions of pixels), and the title says which.
// Needs a QGuiApplication (the offscreen platform will do).
#pragma once

#include "reports/ledger_summary.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <vector>

struct ChartSeries {
    const char* label; // UTF-8
    QColor color;
    qint64 HourFigures::*value;
};
// The bars of each bin, left to right.
extern const ChartSeries kChartSeries[6];

enum class ChartUnit { Hour, Day, Week, Month, Year };

struct ChartBins {
    ChartUnit unit = ChartUnit::Hour;
    int unitsPerBin = 1; // more than one only for years, when even years are too many
    // Every bin from the first event's to the last's, quiet ones included:
    // its start (UTC) and the figures of its hours.
    std::vector<HourFigures> bins;
};

// At most this many bins.
inline constexpr int kMostChartBins = 96;

ChartBins BinSummary(const LedgerSummary& summary);
// "生产记录 每小时统计", "生产记录 每周统计", ...
QString ChartTitle(const ChartBins& bins);

QImage DrawHourlyChart(const LedgerSummary& summary);
