// Work against its anchor, measured in one process in interleaved pairs: work, anchor, anchor,
// work, ... so that whatever else the machine does touches both alike. Each pair gives one
// ratio (work's time over the anchor's); a row reports their median and spread as counters
// that scripts/bench turns into its table:
//   ratio, ratio_p25, ratio_p75, ratio_min, ratio_max   work over anchor
//   work_ms, anchor_ms                                   median time of one call of each
//   goal                                                 the most the ratio may be (absent: none)
// and the anchor's name as the label. A row with an absolute goal reports ms, ms_p25, ms_p75,
// ms_min, ms_max and goal_ms instead. One iteration is one pair, so ->Iterations(n) on the
// registration (Pairs below) sets how many pairs a row takes.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace paired {

using Clock = std::chrono::steady_clock;

// Seconds one call of f takes, averaged over a batch of calls; negative when f says it failed.
template <class F> double Seconds(F &f, int64_t batch)
{
    const Clock::time_point start = Clock::now();
    for (int64_t i = 0; i < batch; ++i) {
        if constexpr (std::is_same_v<std::invoke_result_t<F &>, bool>) {
            if (!f())
                return -1;
        } else {
            f();
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / double(batch);
}

// Calls in one sample so that a sample lasts at least minSeconds; with 0 one call, and f is
// not called here (a call that takes seconds needs no warming up).
template <class F> int64_t BatchFor(F &f, double minSeconds)
{
    if (minSeconds <= 0)
        return 1;
    Seconds(f, 1); // caches, lazy set-up, first-touch pages
    int64_t batch = 1;
    for (;;) {
        const double s = Seconds(f, batch);
        if (s < 0)
            return 1; // the pair reports the failure
        if (s * double(batch) >= minSeconds || batch >= (int64_t(1) << 30))
            return batch;
        const double want = minSeconds / std::max(s, 1e-9) * 1.2;
        batch = std::max(batch * 2, std::min<int64_t>(int64_t(want), batch * 100));
    }
}

struct Spread
{
    double median = 0, p25 = 0, p75 = 0, min = 0, max = 0;
};

// Quantiles by linear interpolation between the sorted samples.
inline Spread SpreadOf(std::vector<double> v)
{
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) {
        const double pos = q * double(v.size() - 1);
        const size_t lo = size_t(pos);
        const size_t hi = std::min(lo + 1, v.size() - 1);
        return v[lo] + (v[hi] - v[lo]) * (pos - double(lo));
    };
    s.median = at(0.5);
    s.p25 = at(0.25);
    s.p75 = at(0.75);
    s.min = v.front();
    s.max = v.back();
    return s;
}

inline void ReportSpread(benchmark::State &state, const std::string &key, const std::vector<double> &samples)
{
    const Spread s = SpreadOf(samples);
    state.counters[key] = s.median;
    state.counters[key + "_p25"] = s.p25;
    state.counters[key + "_p75"] = s.p75;
    state.counters[key + "_min"] = s.min;
    state.counters[key + "_max"] = s.max;
}

struct Row
{
    std::string anchor; // what the work is measured against, as the table names it
    double goal = 0;    // the most the ratio may be; 0: no goal, the row only informs
    // Work and anchor are each called as often as it takes to last this long per sample,
    // so short calls are not lost in the clock's grain; 0: one call each, no warm-up.
    double minSampleSeconds = 0.005;
};

// Ratios of samples the caller measured itself, as pairs of (work, anchor) seconds or any
// other pair of quantities.
inline void ReportRatios(benchmark::State &state, const Row &row, const std::vector<double> &work,
                         const std::vector<double> &anchor)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < work.size() && i < anchor.size(); ++i)
        ratios.push_back(anchor[i] > 0 ? work[i] / anchor[i] : 0);
    ReportSpread(state, "ratio", ratios);
    state.counters["work_ms"] = SpreadOf(work).median * 1e3;
    state.counters["anchor_ms"] = SpreadOf(anchor).median * 1e3;
    if (row.goal > 0)
        state.counters["goal"] = row.goal;
}

// Runs work and anchor in interleaved pairs, one pair per iteration, the order turning
// round every pair. A callable that returns bool fails the row by returning false.
template <class W, class A> void Ratio(benchmark::State &state, W &&work, A &&anchor, const Row &row)
{
    state.SetLabel(row.anchor);
    const int64_t nWork = BatchFor(work, row.minSampleSeconds);
    const int64_t nAnchor = BatchFor(anchor, row.minSampleSeconds);
    std::vector<double> tw, ta;
    for (auto _ : state) {
        double w, a;
        if (tw.size() % 2 == 0) {
            w = Seconds(work, nWork);
            a = Seconds(anchor, nAnchor);
        } else {
            a = Seconds(anchor, nAnchor);
            w = Seconds(work, nWork);
        }
        if (w < 0 || a < 0) {
            state.SkipWithError(w < 0 ? "the work failed" : "the anchor failed");
            break;
        }
        state.SetIterationTime(w);
        tw.push_back(w);
        ta.push_back(a);
    }
    if (!tw.empty())
        ReportRatios(state, row, tw, ta);
}

// A row with an absolute goal in milliseconds and no anchor: the median and spread of the
// samples' times. before() runs ahead of every sample, unclocked.
template <class B, class W>
void Milliseconds(benchmark::State &state, B &&before, W &&work, double goalMs, const std::string &note = "-")
{
    state.SetLabel(note);
    std::vector<double> ms;
    for (auto _ : state) {
        before();
        const double s = Seconds(work, 1);
        if (s < 0) {
            state.SkipWithError("the work failed");
            break;
        }
        state.SetIterationTime(s);
        ms.push_back(s * 1e3);
    }
    if (ms.empty())
        return;
    ReportSpread(state, "ms", ms);
    if (goalMs > 0)
        state.counters["goal_ms"] = goalMs;
}

// The registration every paired row shares: n pairs (or samples), times in milliseconds,
// and the work's own time as the row's time.
inline benchmark::internal::Benchmark *Pairs(benchmark::internal::Benchmark *b, int n)
{
    return b->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace paired
