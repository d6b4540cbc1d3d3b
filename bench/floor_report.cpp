/*
 * Collects a benchmark's comparisons as text parts and Google Benchmark counters while they are
 * made, then joins them into the benchmark's label when the report is destroyed. Ratio, Growth and
 * Bound set counters; the ones given a limit pass through Verdict, which folds every result into
 * one overall flag.
 */
#include "bench/floor_report.h"

#include <algorithm>
#include <cstdio>

namespace {

// Output longer than 31 characters is cut off by snprintf.
std::string Format(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Comparison(const std::string& name, double figure, double floor, const char* unit)
{
    // A floor of zero or less shows a ratio of 0 instead of dividing; figure 120 and floor 100
    // with unit us give "name 120us / floor 100us = 1.20".
    return name + " " + Format("%.3g", figure) + unit + " / floor " + Format("%.3g", floor) + unit + " = " +
           Format("%.2f", floor > 0 ? figure / floor : 0);
}

} // namespace

FloorReport::~FloorReport()
{
    std::string label;
    // The overall word comes first only when some verdict was given: parts A and B give "within
    // limit | A | B", while notes alone give "A | B".
    if (judged_)
        label = allWithin_ ? "within limit" : "ABOVE LIMIT";
    for (const std::string& part : parts_)
        label += (label.empty() ? "" : " | ") + part;
    state_.SetLabel(label);
}

void FloorReport::Ratio(const std::string& name, double figure, double floor, double maxRatio, const char* unit)
{
    const double ratio = Compare(name, figure, floor);
    // A non-positive floor always fails, even though its ratio of 0 is below any limit.
    Verdict(Comparison(name, figure, floor, unit) + " (limit " + Format("%.2f", maxRatio) + ")",
            floor > 0 && ratio <= maxRatio);
}

void FloorReport::Ratio(const std::string& name, double figure, double floor, const char* unit)
{
    Compare(name, figure, floor);
    parts_.push_back(Comparison(name, figure, floor, unit));
}

double FloorReport::Compare(const std::string& name, double figure, double floor)
{
    const double ratio = floor > 0 ? figure / floor : 0;
    state_.counters[name] = figure;
    state_.counters[name + "_floor"] = floor;
    state_.counters[name + "_ratio"] = ratio;
    return ratio;
}

void FloorReport::Growth(const std::string& name, double small, double large, double maxRatio, const char* unit)
{
    const double growth = small > 0 ? large / small : 0;
    state_.counters[name + "_small"] = small;
    state_.counters[name + "_large"] = large;
    state_.counters[name + "_growth"] = growth;
    // A small value of zero or less fails for the same reason. Small 2, large 3 and a limit of 1.2
    // give growth 1.50, marked ABOVE.
    Verdict(name + " " + Format("%.3g", large) + unit + " large / " + Format("%.3g", small) + unit + " small = " +
                Format("%.2f", growth) + " (limit " + Format("%.2f", maxRatio) + ")",
            small > 0 && growth <= maxRatio);
}

void FloorReport::Bound(const std::string& name, double figure, double maxValue, const char* unit)
{
    state_.counters[name] = figure;
    Verdict(name + " " + Format("%.3g", figure) + unit + " (limit " + Format("%.3g", maxValue) + unit + ")",
            figure <= maxValue);
}

void FloorReport::Verdict(std::string text, bool within)
{
    judged_ = true;
    // One failed verdict makes the whole label ABOVE LIMIT.
    allWithin_ = allWithin_ && within;
    parts_.push_back(std::move(text) + (within ? " ok" : " ABOVE"));
}

double Median(std::vector<double>& samples)
{
    if (samples.empty())
        return 0;
    // With an even count this takes the upper of the two middle values, not their mean: four
    // samples give the third smallest.
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}
