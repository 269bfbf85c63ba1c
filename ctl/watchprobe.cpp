/*
 * Paces search requests over a datagram socket in rounds and hands each decoded answer to the
 * shared WatchState. startRound lists the destinations; tick, called again after the delay it
 * returns, sends those that are due and, once the round's time is up, drains the socket, closes
 * the round in the state and starts the next. receive matches an answer by its address with the
 * moment its request left, so the send times live only as long as their round.
 */
#include "ctl/watchprobe.h"

#include "ctl/sockets.h"
#include "net/udpendpoint.h"
#include "protocol/discovery.h"

#include <QDateTime>

#include <arpa/inet.h>

Prober::Prober(int fd, const ProbePlan &plan, WatchState &state) : m_fd(fd), m_plan(plan), m_state(state)
{
    // The clock must run before startRound, which takes the round's start from it.
    m_clock.start();
    m_sentAt.reserve(int(qMin<quint64>(roundBudget(), 1u << 20)));
    startRound();
}

qint64 Prober::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

quint64 Prober::roundBudget() const
{
    // At 500 a second and 5000 ms this is 2500; a product below 1000 still gives one request.
    return qMax<quint64>(1, quint64(m_plan.rate) * quint64(m_plan.intervalMs) / 1000);
}

quint64 Prober::sweepSize() const
{
    quint64 n = 0;
    for (const Cidr &c : m_plan.subnets)
        n += c.count();
    return n;
}

quint64 Prober::leastSweepSlice() const
{
    return qMin(sweepSize(), qMax<quint64>(1, roundBudget() / kSweepShare));
}

bool Prober::overBudgetBegan()
{
    // Speaks only when the flag differs from what was last said, so a run of full rounds gives one
    // true and a round that fits arms it again.
    if (m_overBudget == m_overBudgetSaid)
        return false;
    m_overBudgetSaid = m_overBudget;
    return m_overBudget;
}

void Prober::startRound()
{
    m_round.clear();
    m_sentAt.clear();
    m_sent = 0;
    m_broadcastNs = -1;
    m_roundStartNs = m_clock.nsecsElapsed();
    m_probesAtRoundStart = m_state.health().probesSent;

    sockaddr_in sa;
    QSet<quint32> taken;
    const auto add = [&](const QString &address, qint64 port) {
        if (!toSockaddr(address, port, &sa))
            return;
        // One request per address, whatever the port: m_sentAt is keyed by address alone. The
        // first to add it decides the port.
        if (taken.contains(ntohl(sa.sin_addr.s_addr)))
            return;
        taken.insert(ntohl(sa.sin_addr.s_addr));
        m_round.push_back(sa);
    };
    if (m_plan.broadcast && toSockaddr(kBroadcastAddress, m_plan.port, &sa))
        m_round.push_back(sa);
    for (const Destination &d : m_plan.unicast)
        add(d.address, d.port);
    // Without a broadcast, each reader found so far is asked where it answered from.
    if (!m_plan.broadcast)
        for (const WatchedReader &r : m_state.readers())
            if (r.lastSeenMs > 0)
                add(r.from.address, r.from.port);

    // Then as much of the sweep as the round has room for, going on where
    // the last round stopped: a range larger than that is swept over several.
    // Never less than its share: readers found fill a round of their own
    // once there are enough of them, and a reader that was off when its
    // address came would never be found.
    const quint64 total = sweepSize();
    const quint64 budget = roundBudget();
    m_fixed = m_round.size();
    // With a budget of 2500 and 2400 fixed requests, 100 are left but the share is 250, so the
    // sweep gets 250 and the round is over budget. Without subnets the slice is 0 and the modulo
    // below never runs.
    quint64 slice = qMin<quint64>(total, qMax(budget > m_fixed ? budget - m_fixed : 0, leastSweepSlice()));
    m_overBudget = m_fixed + slice > budget;
    for (; slice > 0; --slice) {
        quint64 i = m_sweepAt;
        m_sweepAt = (m_sweepAt + 1) % total;
        for (const Cidr &c : m_plan.subnets) {
            if (i < c.count()) {
                const quint32 address = c.first() + quint32(i);
                // An address already asked this round uses up its place in the slice without a
                // second request.
                if (taken.contains(address))
                    break;
                sa = {};
                sa.sin_family = AF_INET;
                sa.sin_port = htons(m_plan.port);
                sa.sin_addr.s_addr = htonl(address);
                m_round.push_back(sa);
                break;
            }
            // Not in this subnet: the index becomes an offset into those that follow.
            i -= c.count();
        }
    }
}

int Prober::tick()
{
    const qint64 rate = qMax(1, m_plan.rate);
    const qint64 sinceStart = m_clock.nsecsElapsed() - m_roundStartNs;
    // The extra one lets the first request leave at once. At 500 a second, 10 ms into the round, 5
    // + 1 = 6 are due.
    const size_t due = size_t(qMin<quint64>(m_round.size(), quint64(sinceStart / 1000 * rate / 1000000) + 1));
    static const QByteArray request = searchFrame();
    while (m_sent < due) {
        const sockaddr_in &to = m_round[m_sent++];
        const qint64 at = m_clock.nsecsElapsed();
        // m_sent has already moved on, so a failed send is neither counted nor tried again this
        // round.
        if (!sendDatagramTo(m_fd, request, to))
            continue;
        ++m_state.health().probesSent;
        logSent(Peer::of(to).destination(), request);
        if (to.sin_addr.s_addr == INADDR_BROADCAST)
            m_broadcastNs = at;
        else
            m_sentAt.insert(ntohl(to.sin_addr.s_addr), at);
        m_lastSentNs = at;
    }

    const qint64 now = m_clock.nsecsElapsed();
    if (m_sent < m_round.size()) {
        // When the next request falls due: after 6 sent at 500 a second, 12 ms into the round.
        const qint64 next = m_roundStartNs + qint64(double(m_sent) * 1e9 / double(rate));
        return int(qBound<qint64>(1, (next - now) / 1000000, 200));
    }
    const qint64 wait = qMin(kAnswerWaitMs, m_plan.intervalMs) * 1000000;
    // The last probe's wait can carry a round past its interval, but is itself no longer than the
    // interval.
    const qint64 end = qMax(m_roundStartNs + m_plan.intervalMs * 1000000, m_lastSentNs + wait);
    if (now < end)
        return int(qBound<qint64>(1, (end - now) / 1000000 + 1, 200));

    // Whatever arrived before the end counts for this round.
    receive();
    WatchHealth &h = m_state.health();
    h.lastRoundSeconds = double(now - m_roundStartNs) / 1e9;
    h.probeRate = h.lastRoundSeconds > 0 ? double(h.probesSent - m_probesAtRoundStart) / h.lastRoundSeconds : 0;
    // After the drain, or waiting answers would count as failures; before startRound, which clears
    // the send times.
    m_state.roundEnded(nowMs());
    startRound();
    return 1;
}

void Prober::receive()
{
    while (const std::optional<Received> r = receiveWithin(m_fd, 0)) {
        const std::optional<DeviceInfoReport> report = decodeDeviceInfo(r->data);
        if (!report) {
            ++m_state.health().strays;
            continue;
        }
        const qint64 at = m_clock.nsecsElapsed();
        qint64 sent = -1;
        // A reader not asked by its own address is timed from the broadcast; with neither sent, -1
        // leaves the round trip unknown.
        if (const std::optional<Ipv4> from = Ipv4::parse(r->from.address))
            sent = m_sentAt.value(from->value(), m_broadcastNs);
        m_state.answered(*report, r->from, sent >= 0 ? double(at - sent) / 1e9 : -1, nowMs());
    }
}
