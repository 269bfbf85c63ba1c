// What the load client, the baseline server and the program host share: one
// clock, CPU pinning, the datagram shapes, and the refusal to run anywhere but
// inside the isolated network namespace that bench/run.sh makes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sched.h>

#include "testing/isolation.h"

namespace bench {

// CLOCK_MONOTONIC is one clock for every process on the machine, so the
// client's "flood ended" and the host's "window caught up" can be subtracted.
inline int64_t nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

inline bool pinToCpu(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Ports: the program binds its usual one; the baseline sits next to it.
constexpr int kProgramPort = 39169;
constexpr int kBaselinePort = 39170;

constexpr int kReportSize = 18;        // a C1 report with a 4-byte hardware serial
constexpr int kAckSize = 9;
constexpr int kReplySize = 41;         // the automatic reply to a card read

// The host recognises these by their receive log line: 8 bytes, so they are
// only shown, never compared with the last report header or acknowledged.
constexpr uint8_t kMarkerKind = 0x4D;
constexpr uint8_t kMarkerTag = 0x42;
constexpr int kMarkerSize = 8;

} // namespace bench
