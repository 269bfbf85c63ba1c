// What the load client, the baseline server and the program host share: one
// clock, CPU pinning, the datagrams they send and count as the codec makes
// them, and the refusal to run anywhere but inside the isolated network
// namespace that bench/run.sh makes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sched.h>

#include "net/udpendpoint.h"
#include "protocol/codec.h"
#include "protocol/wire.h"
#include "testing/isolation.h"

#include <QDateTime>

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

// The sizes of the two answers a card report draws, as the codec makes them:
// the acknowledgement, and the automatic reply to a card read. Callers keep
// them: the automatic reply is made from the time of day.
inline int ackSize() { return ackFrame(QByteArray(kReportHeaderSize, '\0')).size(); }
inline int replySize() { return autoReplyFrame(0, 0, 0, 0, get_time(QDateTime::currentDateTime())).size(); }

// Where the codec puts a field: the first byte at which the encodings of two
// values differing in that field alone differ (-1: nowhere). A hot loop that
// cannot afford an encoding per datagram writes the field of a frame encoded
// once at the place found here, and checks once that what it makes that way
// is what the codec makes.
inline int fieldAt(const QByteArray &a, const QByteArray &b)
{
    for (int i = 0; i < a.size() && i < b.size(); ++i)
        if (a.at(i) != b.at(i))
            return i;
    return -1;
}

// The host recognises these by their receive log line. They are the
// benchmark's own, no frame of the protocol (4D is no kind), and shorter than
// a report header, so they are only shown, never compared with the last
// report header or acknowledged.
constexpr uint8_t kMarkerKind = 0x4D;
constexpr uint8_t kMarkerTag = 0x42;
constexpr int kMarkerSize = 8;
static_assert(kMarkerSize < kReportHeaderSize, "a marker must be too short to be answered");

} // namespace bench
