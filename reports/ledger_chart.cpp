/*
 * Sums a ledger's per-hour production figures into time bins and paints them as a grouped bar
 * chart. BinSummary keeps the hours with a valid start and picks the finest unit, hour up to year,
 * whose span fits in kMostChartBins, grouping whole years when even years do not fit. It then lays
 * out consecutive bin starts and adds each hour into its bin by its unit offset from the first
 * hour. DrawHourlyChart draws that result, with TextsOf and NextBin supplying texts and the span's
 * end.
 */
#include "reports/ledger_chart.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

// Each entry pairs a label and colour with the HourFigures member it reads through a pointer to
// member, so binning and drawing loop over this table.
const ChartSeries kChartSeries[6] = {
    {"配置成功", QColor(0x1f, 0x77, 0xb4), &HourFigures::configured},
    {"自检通过", QColor(0x2c, 0xa0, 0x2c), &HourFigures::selfTestPassed},
    {"自检失败", QColor(0xff, 0x7f, 0x0e), &HourFigures::selfTestFailed},
    {"故障", QColor(0xd6, 0x27, 0x28), &HourFigures::failures},
    {"回读一致", QColor(0x17, 0xbe, 0xcf), &HourFigures::verified},
    {"未回读校验", QColor(0x7f, 0x7f, 0x7f), &HourFigures::notVerified},
};

namespace {

constexpr int kLeft = 70;
constexpr int kRight = 30;
constexpr int kTop = 100;
constexpr int kBottom = 80;
constexpr int kPlotHeight = 360;
constexpr int kMinPlotWidth = 800;
// Per hour: four bars and a gap; wide bars for a shift, narrow ones for a month.
constexpr int kMinBarWidth = 5;
constexpr int kMaxBarWidth = 22;

// A round step for the scale: 1, 2 or 5 times a power of ten, about five lines.
qint64 ScaleStep(qint64 maximum)
{
    // Tries 1, 2 and 5 times each power of ten until five steps reach maximum: for 37, step 1
    // falls short at 5, 10 and 25, so step 10 is returned; for 1 it gives 1.
    qint64 step = 1;
    for (;;) {
        for (qint64 factor : {1, 2, 5}) {
            if (maximum <= step * factor * 5)
                return step * factor;
        }
        step *= 10;
    }
}

// What changes with the unit: the title's word, the axis, the labels under
// the bars (a second row where it changes) and the span above.
struct UnitTexts {
    const char* title;
    const char* axis;
    const char* label;
    const char* secondRow;
    const char* span;
};

UnitTexts TextsOf(ChartUnit unit)
{
    switch (unit) {
    case ChartUnit::Hour: return {"每小时", "小时 (本地时间)", "HH", "MM-dd", "yyyy-MM-dd HH:mm"};
    case ChartUnit::Day: return {"每天", "日期 (本地时间)", "dd", "yyyy-MM", "yyyy-MM-dd"};
    case ChartUnit::Week: return {"每周", "周 (自周一起, 本地时间)", "MM-dd", "yyyy", "yyyy-MM-dd"};
    case ChartUnit::Month: return {"每月", "月份 (本地时间)", "MM", "yyyy", "yyyy-MM-dd"};
    case ChartUnit::Year: break;
    }
    // Year is handled after the switch; its empty second-row format yields an empty text, equal to
    // the empty lastSecondRow the drawing starts with, so year charts draw no second row.
    return {"每年", "年份 (本地时间)", "yyyy", "", "yyyy-MM-dd"};
}

// The local day a week, month or year starts on.
QDate FirstDayOf(QDate date, ChartUnit unit)
{
    switch (unit) {
    // dayOfWeek counts Monday as 1, so a Thursday (4) moves back 3 days to its Monday, and a
    // Monday stays.
    case ChartUnit::Week: return date.addDays(1 - date.dayOfWeek());
    case ChartUnit::Month: return QDate(date.year(), date.month(), 1);
    case ChartUnit::Year: return QDate(date.year(), 1, 1);
    case ChartUnit::Hour:
    case ChartUnit::Day: break;
    }
    return date;
}

// The start (UTC) of the unit that holds the hour starting at hour (UTC).
QDateTime UnitStart(const QDateTime& hour, ChartUnit unit)
{
    if (unit == ChartUnit::Hour)
        return hour;
    return FirstDayOf(hour.toLocalTime().date(), unit).startOfDay().toUTC();
}

QDateTime NextBin(const QDateTime& start, const ChartBins& chart)
{
    const QDate day = start.toLocalTime().date();
    switch (chart.unit) {
    case ChartUnit::Hour: return start.addSecs(3600);
    case ChartUnit::Day: return day.addDays(1).startOfDay().toUTC();
    case ChartUnit::Week: return day.addDays(7).startOfDay().toUTC();
    case ChartUnit::Month: return day.addMonths(1).startOfDay().toUTC();
    case ChartUnit::Year: break;
    }
    // Only years step by unitsPerBin: every finer unit is chosen only when its count fits in
    // kMostChartBins, which makes unitsPerBin 1 for it.
    return day.addYears(chart.unitsPerBin).startOfDay().toUTC();
}

// How many units from first's to last's, both counted (UTC hour starts);
// reckoned, not walked.
qint64 UnitsBetween(const QDateTime& first, const QDateTime& last, ChartUnit unit)
{
    const QDate from = first.toLocalTime().date();
    const QDate to = last.toLocalTime().date();
    switch (unit) {
    // Units count calendar boundaries in local time, not elapsed length; months from month 11 of
    // one year to month 2 of the next give 12 + 2 - 11 + 1 = 4.
    case ChartUnit::Hour: return first.secsTo(last) / 3600 + 1;
    case ChartUnit::Day: return from.daysTo(to) + 1;
    case ChartUnit::Week: return FirstDayOf(from, unit).daysTo(FirstDayOf(to, unit)) / 7 + 1;
    case ChartUnit::Month: return (to.year() - from.year()) * 12LL + to.month() - from.month() + 1;
    case ChartUnit::Year: break;
    }
    return to.year() - from.year() + 1;
}

} // namespace

ChartBins BinSummary(const LedgerSummary& summary)
{
    ChartBins chart;
    std::vector<const HourFigures*> hours;
    for (const HourFigures& hour : summary.perHour) {
        // A time stamp that is no time cannot be placed.
        if (hour.start.isValid())
            hours.push_back(&hour);
    }
    // With no placeable hour the chart has no bins, and DrawHourlyChart still draws its axes with
    // a scale topped at 1.
    if (hours.empty())
        return chart;
    const auto [earliest, latest] = std::minmax_element(
        hours.begin(), hours.end(), [](const HourFigures* a, const HourFigures* b) { return a->start < b->start; });
    const QDateTime first = (*earliest)->start;
    const QDateTime last = (*latest)->start;
    qint64 units = 0;
    // Stops at the first unit whose count fits; when none fits the loop ends on Year with the year
    // count.
    for (ChartUnit unit : {ChartUnit::Hour, ChartUnit::Day, ChartUnit::Week, ChartUnit::Month, ChartUnit::Year}) {
        chart.unit = unit;
        units = UnitsBetween(first, last, unit);
        if (units <= kMostChartBins)
            break;
    }
    // Rounds up: for Year, one unit more than kMostChartBins gives unitsPerBin 2, and count rounds
    // the bins up the same way.
    chart.unitsPerBin = static_cast<int>((units + kMostChartBins - 1) / kMostChartBins);
    const qint64 count = (units + chart.unitsPerBin - 1) / chart.unitsPerBin;
    chart.bins.resize(static_cast<std::size_t>(count));
    QDateTime start = UnitStart(first, chart.unit);
    for (HourFigures& bin : chart.bins) {
        bin.start = start;
        start = NextBin(start, chart);
    }
    for (const HourFigures* hour : hours) {
        // The hour's unit offset from the first hour divided by unitsPerBin, clamped into the
        // bins; the first hour itself gives (1 - 1) / unitsPerBin = 0.
        const qint64 index = (UnitsBetween(first, hour->start, chart.unit) - 1) / chart.unitsPerBin;
        HourFigures& bin = chart.bins[static_cast<std::size_t>(std::clamp<qint64>(index, 0, count - 1))];
        for (const ChartSeries& series : kChartSeries)
            bin.*series.value += hour->*series.value;
    }
    return chart;
}

QString ChartTitle(const ChartBins& bins)
{
    const QString every = bins.unitsPerBin > 1 ? QString::fromUtf8("每%1年").arg(bins.unitsPerBin)
                              : QString::fromUtf8(TextsOf(bins.unit).title);
    return QString::fromUtf8("生产记录 %1统计").arg(every);
}

QImage DrawHourlyChart(const LedgerSummary& summary)
{
    const ChartBins chart = BinSummary(summary);
    const UnitTexts texts = TextsOf(chart.unit);
    const int binCount = std::max(1, static_cast<int>(chart.bins.size()));
    const int bars = static_cast<int>(std::size(kChartSeries));
    // Fits the bins into kMinPlotWidth within 5 to 22 pixels: 24 bins give 800 / 24 / 7 = 4,
    // raised to 5, so groups are 6 * 5 + 7 = 37 wide and the plot widens to 888; one bin gives 22
    // and stays at 800.
    const int barWidth = std::clamp(kMinPlotWidth / binCount / (bars + 1), kMinBarWidth, kMaxBarWidth);
    const int groupGap = barWidth + 2;
    const int groupWidth = barWidth * bars + groupGap;
    const int plotWidth = std::max(kMinPlotWidth, binCount * groupWidth);
    QImage image(kLeft + plotWidth + kRight, kTop + kPlotHeight + kBottom, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    const QFontMetrics metrics(font);

    qint64 maximum = 1;
    for (const HourFigures& bin : chart.bins) {
        for (const ChartSeries& series : kChartSeries)
            maximum = std::max(maximum, bin.*series.value);
    }
    const qint64 step = ScaleStep(maximum);
    // Rounds maximum up to whole steps, 37 to 40 with step 10, so the grid ends on a labelled
    // line; maximum starts at 1, so top is never 0 in yOf.
    const qint64 top = (maximum + step - 1) / step * step;
    const int baseline = kTop + kPlotHeight;
    // Linear onto the plot height: with top 40, a value 10 sits 90 pixels above the baseline.
    auto yOf = [&](qint64 value) { return baseline - static_cast<int>(value * kPlotHeight / top); };

    // Title, scale with grid lines, axis names.
    QFont titleFont = font;
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 10, image.width(), 28), Qt::AlignHCenter, ChartTitle(chart));
    painter.setFont(font);
    if (!chart.bins.empty()) {
        const QString format = QString::fromLatin1(texts.span);
        const QDateTime end = NextBin(chart.bins.back().start, chart);
        painter.drawText(QRect(0, 38, image.width(), 18), Qt::AlignHCenter,
                         QStringLiteral("%1 – %2").arg(chart.bins.front().start.toLocalTime().toString(format),
                                                       end.toLocalTime().toString(format)));
    }
    for (qint64 value = 0; value <= top; value += step) {
        painter.setPen(QColor(0xdd, 0xdd, 0xdd));
        painter.drawLine(kLeft, yOf(value), kLeft + plotWidth, yOf(value));
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, yOf(value) - 8, kLeft - 8, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(value));
    }
    painter.drawText(QRect(4, kTop - 28, 200, 18), Qt::AlignLeft, QString::fromUtf8("数量 (台/次)"));
    painter.drawText(QRect(kLeft, image.height() - 24, plotWidth, 18), Qt::AlignHCenter, QString::fromUtf8(texts.axis));

    // One group of bars per bin; labels where they do not crowd each other.
    const QString labelFormat = QString::fromLatin1(texts.label);
    const QString secondRowFormat = QString::fromLatin1(texts.secondRow);
    // Labels skip groups by their width against a group's: a two-digit label 16 pixels wide gives
    // (16 + 12) / 37 + 1 = 1 with 37-pixel groups, so every group, and 2 with 20-pixel groups.
    const int labelEvery =
        std::max(1, (metrics.horizontalAdvance(QString(labelFormat.size(), QLatin1Char('0'))) + 12) / groupWidth + 1);
    QString lastSecondRow;
    for (std::size_t i = 0; i < chart.bins.size(); ++i) {
        const int x = kLeft + static_cast<int>(i) * groupWidth + groupGap / 2;
        for (int s = 0; s < 4; ++s) {
            const qint64 value = chart.bins[i].*kChartSeries[s].value;
            // Zero values draw nothing; a bar runs from its height to the pixel above the baseline
            // and is barWidth - 1 wide, leaving one pixel between bars.
            if (value > 0)
                painter.fillRect(QRect(QPoint(x + s * barWidth, yOf(value)), QPoint(x + (s + 1) * barWidth - 2, baseline - 1)),
                                 kChartSeries[s].color);
        }
        const QDateTime local = chart.bins[i].start.toLocalTime();
        if (i % labelEvery != 0)
            continue;
        painter.setPen(Qt::black);
        painter.drawText(QRect(x - groupGap / 2, baseline + 4, groupWidth, 16), Qt::AlignHCenter,
                         local.toString(labelFormat));
        const QString secondRow = local.toString(secondRowFormat);
        // The second row is printed only when it differs from the last printed one, so it marks
        // where the date, month or year changes.
        if (secondRow != lastSecondRow) {
            painter.drawText(QRect(x - 20, baseline + 20, groupWidth + 40, 16), Qt::AlignHCenter, secondRow);
            lastSecondRow = secondRow;
        }
    }
    painter.setPen(Qt::black);
    painter.drawLine(kLeft, baseline, kLeft + plotWidth, baseline);
    painter.drawLine(kLeft, kTop, kLeft, baseline);

    // Legend, top right.
    int legendX = image.width() - kRight;
    // Walks from the last series leftwards from the right margin, each entry taking its text width
    // plus 36 pixels, so entries read in table order from left to right.
    for (int s = static_cast<int>(std::size(kChartSeries)) - 1; s >= 0; --s) {
        const QString label = QString::fromUtf8(kChartSeries[s].label);
        legendX -= metrics.horizontalAdvance(label) + 36;
        painter.fillRect(QRect(legendX, 62, 14, 14), kChartSeries[s].color);
        painter.drawText(QRect(legendX + 18, 60, metrics.horizontalAdvance(label) + 4, 18), Qt::AlignLeft, label);
    }
    return image;
}
