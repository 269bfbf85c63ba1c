// The measurements the benchmark makes with the load client against one
// server: the closed-loop round trip, an open-loop load at a rate or as fast
// as the client sends (a flood), and the search for the highest rate that
// loses (almost) nothing.
#pragma once

#include "bench/loadclient.h"
#include "sim/loadgen.h"

#include <cmath>
#include <string>
#include <vector>

namespace bench {

struct Rtt
{
    double p50 = NAN, p99 = NAN, ackP50 = NAN, ackP99 = NAN;
    long samples = 0, timeouts = 0;
};

struct Load
{
    double asked = 0;         // reports/s asked for (0: as fast as possible)
    double offered = 0;       // reports/s actually sent
    long long sent = 0;
    long long acks = 0, replies = 0;
    double loss = 0;          // share of expected replies missing
    long long late = 0;       // answers that came after their report's own time (generated loads)
    bool generatorBehind = false;
    int64_t sendEndNs = 0;
    double replyRate = 0;     // replies/s while the load lasted (after the first moments)
    double bestWindow = 0;    // replies/s in the best window of a flood (see openLoop)
    long long serverDrops = 0, clientDrops = 0;
    double lagMs = NAN;       // program: window caught up, after the last send
    long rssBeforeKb = 0, rssMiddleKb = 0, rssAfterKb = 0, peakKb = 0;
    long long progDatagrams = 0, progAcks = 0, progReplies = 0, largestBatch = 0, rows = 0;
    // The program's allocations on its listener thread and its GUI thread,
    // and the acknowledgements it sent, over the second half of the load
    // (the steady state): from its middle to its end. -1 when not read.
    long long listenerAllocs = -1, guiAllocs = -1, allocAcks = -1;
};

double percentile(std::vector<double> v, double q);

// One report at a time; the round trip ends with the last expected reply.
Rtt closedLoop(Client &client, Side &side, Work w, double seconds);

// Open loop: reports at `rate` per second (0: as fast as they can be offered)
// for `seconds`, replies counted until they stop coming. New reports come
// from the project's load generator (rfidsim --load's), the repeats and the
// hostile floods from the client.
Load openLoop(Client &client, Side &side, Work w, double rate, double seconds);

// Asked far more than it can: the load generator alone against a server that
// answers nothing, its own ceiling.
constexpr double kFloodRate = 4.0e6;
constexpr int kSilentPort = 39175;
constexpr int kGeneratorPort = 39176;   // the generator's readers'
LoadFigures generatorCeiling(double seconds, int readers);

// The highest rate that loses under 0.1 % of the expected replies: bisection
// between a fifth and 1.3 times the rate a flood got through. A probe that
// fails is tried again, up to `runs` times in all, since noise can only add
// losses. Each probe is printed, and kept in `trace`.
Load searchLossFree(Client &client, Side &side, Work w, double saturatedReports, int steps, double seconds,
                    int runs, std::vector<std::string> *trace);

} // namespace bench
