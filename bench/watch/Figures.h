#pragma once
// What the watch benchmarks make of their samples.
#include <algorithm>
#include <chrono>
#include <vector>

namespace benchfigures {

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace benchfigures
