// The per-hour figures of a summary as a bar chart a shift lead reads at a
// glance: one group of bars per hour (configured, self-test passed, self-test
// failed, failures), a scale, hour labels in local time and a legend.
// Needs a QGuiApplication (the offscreen platform will do).
#pragma once

#include "reports/ledger_summary.h"

#include <QColor>
#include <QImage>

struct ChartSeries {
    const char* label; // UTF-8
    QColor color;
    qint64 HourFigures::*value;
};
// The bars of each hour, left to right.
extern const ChartSeries kChartSeries[4];

// Every hour from the first to the last of the summary, quiet hours included.
QImage DrawHourlyChart(const LedgerSummary& summary);
