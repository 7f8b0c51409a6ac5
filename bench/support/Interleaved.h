#pragma once

// Side-by-side timing on a shared machine: the measured work and its baseline run one after the
// other in every round, the order turning round by round, and the benchmark reports the median of
// each and the median of the per-round ratios with their range, so a load that comes and goes
// shifts both sides of a ratio alike.
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

namespace velmora::bench {

class Interleaved {
public:
    // Runs both once, in the order of the round, and keeps their times in milliseconds; false when
    // either failed.
    template <typename Work, typename Baseline> bool round(Work&& work, Baseline&& baseline) {
        return settledRound(work, baseline, [] {});
    }

    // The same, running `settle` untimed after each of the two: what one side left running on
    // another thread ends before the other side starts, so neither is timed beside it.
    template <typename Work, typename Baseline, typename Settle>
    bool settledRound(Work&& work, Baseline&& baseline, Settle&& settle) {
        double w = 0;
        double b = 0;
        bool ok = true;
        if (m_rounds++ % 2 == 0) {
            ok = timed(work, w) && ok;
            settle();
            ok = timed(baseline, b) && ok;
        } else {
            ok = timed(baseline, b) && ok;
            settle();
            ok = timed(work, w) && ok;
        }
        settle();
        m_work.push_back(w);
        m_baseline.push_back(b);
        m_ratio.push_back(b > 0 ? w / b : 0);
        return ok;
    }

    // The same with a second baseline in every round; the three take turns at going first, second
    // and last.
    template <typename Work, typename Baseline, typename Second>
    bool round(Work&& work, Baseline&& baseline, Second&& second) {
        double w = 0;
        double b = 0;
        double s = 0;
        bool ok = true;
        for (int i = 0; i < 3; ++i) {
            switch ((m_rounds + i) % 3) {
            case 0:
                ok = timed(work, w) && ok;
                break;
            case 1:
                ok = timed(baseline, b) && ok;
                break;
            default:
                ok = timed(second, s) && ok;
                break;
            }
        }
        ++m_rounds;
        m_work.push_back(w);
        m_baseline.push_back(b);
        m_ratio.push_back(b > 0 ? w / b : 0);
        m_second.push_back(s);
        m_secondRatio.push_back(s > 0 ? w / s : 0);
        return ok;
    }

    // Counters "<work>_ms", "<baseline>_ms", "ratio", "ratio_min" and "ratio_max"; with a second
    // baseline also "<second>_ms", "ratio_<second>", "ratio_<second>_min" and "ratio_<second>_max".
    void report(benchmark::State& state, const std::string& work, const std::string& baseline,
                const std::string& second = {}) const {
        if (m_ratio.empty())
            return;
        state.counters[work + "_ms"] = median(m_work);
        state.counters[baseline + "_ms"] = median(m_baseline);
        reportRange(state, "ratio", m_ratio);
        if (second.empty() || m_secondRatio.empty())
            return;
        state.counters[second + "_ms"] = median(m_second);
        reportRange(state, "ratio_" + second, m_secondRatio);
    }

    // Counters `name` (the median of the values), `name`_min and `name`_max; none without values.
    static void reportRange(benchmark::State& state, const std::string& name,
                            const std::vector<double>& values) {
        if (values.empty())
            return;
        state.counters[name] = median(values);
        state.counters[name + "_min"] = *std::min_element(values.begin(), values.end());
        state.counters[name + "_max"] = *std::max_element(values.begin(), values.end());
    }

    static double median(std::vector<double> values) {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    // Times one call; a call that returns void counts as done.
    template <typename Work> static bool timed(Work& work, double& milliseconds) {
        QElapsedTimer clock;
        clock.start();
        bool ok = true;
        if constexpr (std::is_same_v<decltype(work()), void>)
            work();
        else
            ok = static_cast<bool>(work());
        milliseconds = double(clock.nsecsElapsed()) / 1e6;
        return ok;
    }

private:
    int m_rounds = 0;
    std::vector<double> m_work;
    std::vector<double> m_baseline;
    std::vector<double> m_ratio;
    std::vector<double> m_second;
    std::vector<double> m_secondRatio;
};

} // namespace velmora::bench
