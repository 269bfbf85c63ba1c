// The watch's probes: in rounds, one every interval, the search request to
// the broadcast address, to the plan's and --to's addresses, to each known
// reader when there is no broadcast, and to the next slice of each --subnet,
// never faster than the rate. The sweep takes what the interval leaves at
// the rate, and never less than a share of its own: however many readers are
// known, it goes on. A round ends once its interval is over (later when its
// requests need longer at the rate) and its last probe has had its time to be
// answered; then every reader that did not answer is down.
#pragma once

#include "ctl/search.h"
#include "ctl/watchstate.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <netinet/in.h>
#include <vector>

struct ProbePlan
{
    bool broadcast = true;
    QList<Destination> unicast;   // --to and the plan's addresses
    QList<Cidr> subnets;
    quint16 port = kReaderPort;   // of the broadcast and the sweeps
    int rate = 500;               // search requests a second, at most
    qint64 intervalMs = 5000;
};

class Prober
{
public:
    // How long after its probe a reader may answer at the end of a round.
    static constexpr qint64 kAnswerWaitMs = 1000;

    Prober(int fd, const ProbePlan &plan, WatchState &state);

    // Sends what is due, ends the round when its time is up and starts the
    // next; how many milliseconds until it wants to be called again.
    int tick();
    // Takes every datagram waiting on the socket.
    void receive();

    // The least part of a round the sweep takes: one request in this many.
    static constexpr quint64 kSweepShare = 10;

    // Requests in a round, as long as those asked every round leave room:
    // the interval's worth at the rate.
    quint64 roundBudget() const;
    quint64 sweepSize() const;
    // The sweep's requests in a round, at least.
    quint64 leastSweepSlice() const;
    // Requests every round sends whatever the sweep: the broadcast, --to, the
    // plan's addresses and (without a broadcast) the readers found.
    quint64 fixedRequests() const { return m_fixed; }
    // This round's requests, the sweep's included.
    quint64 roundRequests() const { return m_round.size(); }
    // True once when the round just started holds more requests than the
    // interval allows at the rate (and again after it fitted for a while).
    bool overBudgetBegan();

private:
    void startRound();
    qint64 nowMs() const;

    int m_fd;
    ProbePlan m_plan;
    WatchState &m_state;
    QElapsedTimer m_clock;
    qint64 m_roundStartNs = 0;
    qint64 m_broadcastNs = -1;
    qint64 m_lastSentNs = 0;
    std::vector<sockaddr_in> m_round;    // this round's destinations, in order
    size_t m_sent = 0;
    quint64 m_sweepAt = 0;               // the next address of the sweep
    quint64 m_fixed = 0;                 // this round's requests before the sweep
    bool m_overBudget = false;
    bool m_overBudgetSaid = false;
    QHash<quint32, qint64> m_sentAt;     // a unicast probe of this round -> when it left
    quint64 m_probesAtRoundStart = 0;
};
