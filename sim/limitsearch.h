// The breaking point of a server: the highest rate at which it still
// passes (every rule, and the thresholds given), found by short runs, first
// doubling the rate until a run fails, then halving the gap between the
// highest that passed and the lowest that failed, with a pause between runs
// so that the server settles (its queues drain) before the next.
#pragma once

#include "sim/loadgen.h"
#include "sim/loadreport.h"

#include <functional>
#include <optional>

struct LimitSearch
{
    double startRate = 1000;       // the first run's rate
    double maxRate = 10000000;     // never tried above
    double resolution = 0.05;      // stops when the failing rate is within this share above the passing one
    qint64 settleMs = 2000;        // between runs
    int maxRuns = 24;
};

struct LimitStep
{
    double rate = 0;
    LoadFigures figures;
    bool pass() const { return figures.pass(); }
};

struct LimitResult
{
    QVector<LimitStep> steps;      // in the order they ran
    std::optional<LimitStep> passed;   // the highest rate that passed
    std::optional<LimitStep> failed;   // the lowest rate above it that failed
    bool interrupted = false;
    QString error;                 // a reader could not be bound

    // The limit: the highest rate that passed; 0 when none did.
    double limit() const { return passed ? passed->rate : 0; }
    // The search reached maxRate and it still passed: the limit lies beyond.
    bool beyondReach(const LimitSearch &s) const { return passed && !failed && passed->rate >= s.maxRate; }
};

// A run that failed only because this machine could not keep the schedule
// (it would have passed otherwise): it says nothing of the server.
bool failedOnlyBehind(const LoadFigures &f);

// `base` is every run's settings but its rate; `step` hears of each run as
// it ends, `stop` as LoadGenerator::run() does.
LimitResult findLimit(const LoadConfig &base, const LoadReporting &reporting, const LimitSearch &search,
                      const std::function<void(const LimitStep &)> &step = {},
                      const std::function<int()> &stop = {});
