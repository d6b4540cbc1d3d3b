// How a benchmark shows a figure of the station beside its floor, the least
// the same work can cost, measured in the same run: both values, their ratio,
// the limit, and a verdict in the benchmark's label.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

class FloorReport {
public:
    explicit FloorReport(benchmark::State& state) : state_(state) {}
    // Sets the label when the benchmark's report is complete.
    ~FloorReport();
    FloorReport(const FloorReport&) = delete;
    FloorReport& operator=(const FloorReport&) = delete;

    // The station's figure against its floor; the ratio must stay at or below maxRatio.
    void Ratio(const std::string& name, double figure, double floor, double maxRatio, const char* unit);
    // The same without a limit: the ratio is there to be read.
    void Ratio(const std::string& name, double figure, double floor, const char* unit);
    // A cost per unit at a small and at a large size: growth above maxRatio
    // means the cost grows faster than the size.
    void Growth(const std::string& name, double small, double large, double maxRatio, const char* unit);
    // A figure with a fixed bound of its own.
    void Bound(const std::string& name, double figure, double maxValue, const char* unit);
    // Anything else worth reading beside the verdicts.
    void Note(const std::string& text) { parts_.push_back(text); }

private:
    // Sets the counters; returns the ratio.
    double Compare(const std::string& name, double figure, double floor);
    void Verdict(std::string text, bool within);

    benchmark::State& state_;
    std::vector<std::string> parts_;
    bool judged_ = false;
    bool allWithin_ = true;
};

// The median of samples (which it reorders); 0 when there are none.
double Median(std::vector<double>& samples);
