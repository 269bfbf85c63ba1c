// The load client: this process playing card readers, one UDP socket a
// reader, sending reports to a server (the baseline, the program or rfidctl
// listen) and counting what comes back.
#pragma once

#include "bench/benchutil.h"
#include "bench/processes.h"

#include <cstdint>
#include <netinet/in.h>
#include <vector>

namespace bench {

enum Work { Repeats = 0, NewReports = 1, DeviceFlood = 2, RandomFlood = 3 };
inline const char *workName(Work w)
{
    static const char *names[] = {"repeats", "new reports", "F2 flood", "random"};
    return names[w];
}
// What each report draws from the server (the hostile floods: nothing counted).
inline int repliesPer(Work w) { return w == Repeats ? 1 : w == NewReports ? 2 : 0; }
// Bytes a report of the workload takes at most.
constexpr int kMaxReport = 1024;

struct Side
{
    const char *name;
    Child *child;
    sockaddr_in addr{};
    bool window;   // the program: window lag and feed counters
    int port;
};

struct Tally
{
    long long acks = 0, replies = 0, other = 0;
    long long total() const { return acks + replies; }
};

class Client
{
public:
    // Opens the readers' sockets and encodes their reports.
    void open(int readers);

    long long clientDrops() const;

    // Sends n reports from one reader in one system call.
    int sendBatch(const Side &side, int reader, Work w, int n);

    // Takes in every reply waiting on every reader socket; returns how many.
    int drain();

    // Waits up to waitNs for any reply (or a line from the child), then drains.
    int waitAndDrain(int64_t waitNs, int extraFd = -1);

    // Drains until no reply has come for quietMs (bounded by maxMs).
    void drainQuiet(int quietMs, int maxMs = 20000);

    void sendMarker(const Side &side, uint32_t id);

    // The program: waits until its window has applied everything received so
    // far and returns that moment (markers resent every 20 ms in case the
    // queue was full). The baseline: until no reply comes for a while.
    int64_t settle(Side &side);

    // Before a repeats trial, the header has to be the last one the server saw.
    void prime(Side &side);

    const Tally &tally() const { return m_tally; }
    // The readers open() made: a load goes round them one batch at a time.
    int readers() const { return int(m_fds.size()); }

private:
    // Reader r's next report, for slot `slot` of a batch: a C1 from
    // 127.0.0.1 (the same one for repeats, a new packet number for new
    // reports); for the hostile floods, an F2 from an address of its own or
    // random bytes. Sets *length.
    const uint8_t *report(int slot, int reader, Work w, int *length);
    // Encodes every C1 the card workloads send, and the F2 of the flood.
    void encodeReports(int readers);
    void count(const uint8_t *b, unsigned len);
    uint64_t next();

    static constexpr int kBatch = 32;
    // Every packet number a report of the new reports workload can carry.
    static constexpr int kPackets = 65536;
    // The card reports, encoded once: the load loops send them from here.
    int m_reportSize = 0;
    std::vector<uint8_t> m_repeats;      // reader r's at r * m_reportSize
    std::vector<uint8_t> m_newReports;   // reader r's of packet p at (r * kPackets + p) * m_reportSize
    // The F2 of the flood, encoded once into every slot of a batch: each
    // report is the slot's with the next address written over the one
    // before, at m_deviceInfoAddressAt.
    int m_deviceInfoSize = 0;
    int m_deviceInfoAddressAt = -1;
    std::vector<uint8_t> m_deviceInfo;   // slot i's at i * m_deviceInfoSize
    // What count() tells apart.
    int m_ackSize = 0, m_replySize = 0;
    DatagramView m_view;
    uint32_t m_distinct = 0;
    uint64_t m_random = 0x9E3779B97F4A7C15ULL;
    std::vector<int> m_fds;
    std::vector<int> m_ports;
    int m_marker = -1;
    uint16_t m_packet = 0;
    uint32_t m_markerId = 0;
    Tally m_tally;
    uint8_t m_out[kBatch][kMaxReport];   // the random flood's, one a slot of a batch
    uint8_t m_in[kBatch][128];
};

} // namespace bench
