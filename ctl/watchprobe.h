// The watch's probes: in rounds, one every interval, the search request to
// the broadcast address, to the plan's and --to's addresses, to each known
// reader when there is no broadcast, and to the next slice of each --subnet,
// never faster than the rate. A round ends once its interval is over and
// its last probe has had its time to be answered; then every reader that did
// not answer is down.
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

    // Requests in a round at most: the interval's worth at the rate.
    quint64 roundBudget() const;
    quint64 sweepSize() const;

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
    QHash<quint32, qint64> m_sentAt;     // a unicast probe of this round -> when it left
    quint64 m_probesAtRoundStart = 0;
};
