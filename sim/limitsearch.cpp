#include "sim/limitsearch.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// Waits `ms`, ending early on a stop; false when stopped.
bool settle(qint64 ms, const std::function<int()> &stop)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (stop && stop())
            return false;
        QThread::msleep(quint64(std::min<qint64>(50, ms - t.elapsed())));
    }
    return !(stop && stop());
}

} // namespace

bool failedOnlyBehind(const LoadFigures &f)
{
    LoadFigures kept = f;
    kept.generatorBehind = false;
    return f.generatorBehind && kept.pass();
}

LimitResult findLimit(const LoadConfig &base, const LoadReporting &reporting, const LimitSearch &search,
                      const std::function<void(const LimitStep &)> &step, const std::function<int()> &stop)
{
    LimitResult out;
    QVector<double> retried;
    double low = 0, high = 0;   // the highest that passed, the lowest that failed (0: none yet)
    double rate = std::clamp(search.startRate, 1.0, search.maxRate);
    for (int n = 0; n < search.maxRuns; ++n) {
        if (n > 0 && !settle(search.settleMs, stop)) {
            out.interrupted = true;
            break;
        }
        LoadConfig c = base;
        c.rate = std::round(rate);
        LoadGenerator generator(c);
        if (!generator.open(&out.error))
            return out;
        LimitStep s;
        s.rate = c.rate;
        s.figures = generator.run({}, stop);
        applyThresholds(s.figures, reporting.thresholds);
        // A run that failed only because this machine could not keep the
        // schedule (a moment's load elsewhere) says nothing of the server:
        // it is tried once more before it counts.
        if (failedOnlyBehind(s.figures) && !retried.contains(s.rate)) {
            retried << s.rate;
            out.steps << s;
            if (step)
                step(s);
            --n;
            continue;
        }
        out.steps << s;
        if (step)
            step(s);
        if (s.figures.interrupted) {
            out.interrupted = true;
            break;
        }
        if (s.pass()) {
            low = s.rate;
            out.passed = s;
        } else {
            high = s.rate;
            out.failed = s;
        }
        // Up by doubling until a run fails (down by halving until one
        // passes), then between the two.
        if (high == 0) {
            if (low >= search.maxRate)
                break;
            rate = std::min(low * 2, search.maxRate);
        } else if (low == 0) {
            if (high <= 1)
                break;
            rate = std::max(1.0, high / 2);
        } else {
            if (high - low <= std::max(1.0, low * search.resolution))
                break;
            rate = (low + high) / 2;
        }
    }
    // The failing run kept is the lowest above the limit.
    if (out.passed) {
        std::optional<LimitStep> above;
        for (const LimitStep &s : out.steps)
            if (!s.pass() && s.rate > out.passed->rate && (!above || s.rate < above->rate))
                above = s;
        out.failed = above;
    }
    return out;
}
