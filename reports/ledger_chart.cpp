#include "reports/ledger_chart.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <map>

const ChartSeries kChartSeries[4] = {
    {"配置成功", QColor(0x1f, 0x77, 0xb4), &HourFigures::configured},
    {"自检通过", QColor(0x2c, 0xa0, 0x2c), &HourFigures::selfTestPassed},
    {"自检失败", QColor(0xff, 0x7f, 0x0e), &HourFigures::selfTestFailed},
    {"故障", QColor(0xd6, 0x27, 0x28), &HourFigures::failures},
};

namespace {

constexpr int kLeft = 70;
constexpr int kRight = 30;
constexpr int kTop = 100;
constexpr int kBottom = 80;
constexpr int kPlotHeight = 360;
constexpr int kMinPlotWidth = 800;
// Per hour: four bars and a gap; wide bars for a shift, narrow ones for a month.
constexpr int kMinBarWidth = 7;
constexpr int kMaxBarWidth = 22;

// A round step for the scale: 1, 2 or 5 times a power of ten, about five lines.
qint64 ScaleStep(qint64 maximum)
{
    qint64 step = 1;
    for (;;) {
        for (qint64 factor : {1, 2, 5}) {
            if (maximum <= step * factor * 5)
                return step * factor;
        }
        step *= 10;
    }
}

std::vector<HourFigures> EveryHour(const LedgerSummary& summary)
{
    std::vector<HourFigures> hours;
    if (summary.perHour.empty())
        return hours;
    std::map<QDateTime, HourFigures> known;
    for (const HourFigures& hour : summary.perHour)
        known[hour.start] = hour;
    for (QDateTime start = summary.perHour.front().start; start <= summary.perHour.back().start;
         start = start.addSecs(3600)) {
        const auto it = known.find(start);
        hours.push_back(it != known.end() ? it->second : HourFigures{start});
    }
    return hours;
}

} // namespace

QImage DrawHourlyChart(const LedgerSummary& summary)
{
    const std::vector<HourFigures> hours = EveryHour(summary);
    const int hourCount = std::max(1, static_cast<int>(hours.size()));
    const int barWidth = std::clamp(kMinPlotWidth / hourCount / 5, kMinBarWidth, kMaxBarWidth);
    const int groupGap = barWidth + 2;
    const int groupWidth = barWidth * 4 + groupGap;
    const int plotWidth = std::max(kMinPlotWidth, hourCount * groupWidth);
    QImage image(kLeft + plotWidth + kRight, kTop + kPlotHeight + kBottom, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    const QFontMetrics metrics(font);

    qint64 maximum = 1;
    for (const HourFigures& hour : hours) {
        for (const ChartSeries& series : kChartSeries)
            maximum = std::max(maximum, hour.*series.value);
    }
    const qint64 step = ScaleStep(maximum);
    const qint64 top = (maximum + step - 1) / step * step;
    const int baseline = kTop + kPlotHeight;
    auto yOf = [&](qint64 value) { return baseline - static_cast<int>(value * kPlotHeight / top); };

    // Title, scale with grid lines, axis names.
    QFont titleFont = font;
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 10, image.width(), 28), Qt::AlignHCenter, QString::fromUtf8("生产记录 每小时统计"));
    painter.setFont(font);
    if (!hours.empty()) {
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
        painter.drawText(QRect(0, 38, image.width(), 18), Qt::AlignHCenter,
                         QStringLiteral("%1 – %2").arg(hours.front().start.toLocalTime().toString(format),
                                                       hours.back().start.addSecs(3600).toLocalTime().toString(format)));
    }
    for (qint64 value = 0; value <= top; value += step) {
        painter.setPen(QColor(0xdd, 0xdd, 0xdd));
        painter.drawLine(kLeft, yOf(value), kLeft + plotWidth, yOf(value));
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, yOf(value) - 8, kLeft - 8, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(value));
    }
    painter.drawText(QRect(4, kTop - 28, 200, 18), Qt::AlignLeft, QString::fromUtf8("数量 (台/次)"));
    painter.drawText(QRect(kLeft, image.height() - 24, plotWidth, 18), Qt::AlignHCenter,
                     QString::fromUtf8("小时 (本地时间)"));

    // One group of bars per hour; labels where they do not crowd each other.
    const int labelEvery = std::max(1, (metrics.horizontalAdvance(QStringLiteral("00")) + 12) / groupWidth + 1);
    QDate lastDate;
    for (std::size_t i = 0; i < hours.size(); ++i) {
        const int x = kLeft + static_cast<int>(i) * groupWidth + groupGap / 2;
        for (int s = 0; s < 4; ++s) {
            const qint64 value = hours[i].*kChartSeries[s].value;
            if (value > 0)
                painter.fillRect(QRect(QPoint(x + s * barWidth, yOf(value)), QPoint(x + (s + 1) * barWidth - 2, baseline - 1)),
                                 kChartSeries[s].color);
        }
        const QDateTime local = hours[i].start.toLocalTime();
        if (i % labelEvery != 0)
            continue;
        painter.setPen(Qt::black);
        painter.drawText(QRect(x - groupGap / 2, baseline + 4, groupWidth, 16), Qt::AlignHCenter,
                         local.toString(QStringLiteral("HH")));
        if (local.date() != lastDate) {
            painter.drawText(QRect(x - 20, baseline + 20, groupWidth + 40, 16), Qt::AlignHCenter,
                             local.toString(QStringLiteral("MM-dd")));
            lastDate = local.date();
        }
    }
    painter.setPen(Qt::black);
    painter.drawLine(kLeft, baseline, kLeft + plotWidth, baseline);
    painter.drawLine(kLeft, kTop, kLeft, baseline);

    // Legend, top right.
    int legendX = image.width() - kRight;
    for (int s = 3; s >= 0; --s) {
        const QString label = QString::fromUtf8(kChartSeries[s].label);
        legendX -= metrics.horizontalAdvance(label) + 36;
        painter.fillRect(QRect(legendX, 62, 14, 14), kChartSeries[s].color);
        painter.drawText(QRect(legendX + 18, 60, metrics.horizontalAdvance(label) + 4, 18), Qt::AlignLeft, label);
    }
    return image;
}
