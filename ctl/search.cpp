/*
 * Sends a search request to each destination of a plan at a bounded rate and gathers the answers
 * on the same socket. The plan is never expanded into a list: requestCount gives its length and
 * destinationAt computes an entry from its index, so a large range costs no memory. runSearch is
 * one loop that sends what is due, then waits briefly for answers, and it ends when the wait after
 * the last request runs out or a signal arrives.
 */
#include "ctl/search.h"

#include "ctl/output.h"
#include "ctl/reader.h"
#include "ctl/sockets.h"
#include "net/udpendpoint.h"
#include "protocol/devicerecord.h"
#include "protocol/ipv4.h"
#include "protocol/parse.h"

#include <QElapsedTimer>
#include <QSet>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

std::optional<Cidr> Cidr::parse(const QString &text)
{
    const int slash = text.indexOf(QLatin1Char('/'));
    const std::optional<Ipv4> address = Ipv4::parse(slash < 0 ? text : text.left(slash));
    if (!address)
        return std::nullopt;
    Cidr c;
    if (slash >= 0) {
        const std::optional<quint32> prefix = parseWholeNumber(text.mid(slash + 1), 32);
        if (!prefix)
            return std::nullopt;
        c.prefix = int(*prefix);
    }
    // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined.
    const quint32 mask = c.prefix == 0 ? 0 : ~quint32(0) << (32 - c.prefix);
    c.network = address->value() & mask;
    return c;
}

quint32 Cidr::first() const
{
    return prefix <= 30 ? network + 1 : network;
}

// A /24 gives 256 - 2 = 254 addresses starting at .1; a /31 gives 2 and a /32 gives 1, both
// starting at the network address itself. The size needs 64 bits, as a /0 spans 2^32.
quint64 Cidr::count() const
{
    const quint64 size = quint64(1) << (32 - prefix);
    return prefix <= 30 ? size - 2 : size;
}

QString ipv4Text(quint32 address)
{
    return Ipv4::fromValue(address).text();
}

quint64 requestCount(const SearchPlan &plan)
{
    quint64 n = (plan.broadcast ? 1 : 0) + quint64(plan.unicast.size());
    for (const Cidr &c : plan.subnets)
        n += c.count();
    return n;
}

namespace {

// The i-th destination of the plan, in the order broadcast, --to, subnets.
bool destinationAt(const SearchPlan &plan, quint64 i, sockaddr_in *sa)
{
    // Each group passed over takes its size off i, leaving an index within the next group. The
    // sizes must agree with requestCount, or the end of the plan would be missed.
    if (plan.broadcast) {
        if (i == 0)
            return toSockaddr(kBroadcastAddress, plan.port, sa);
        --i;
    }
    if (i < quint64(plan.unicast.size())) {
        const Destination &d = plan.unicast.at(int(i));
        return toSockaddr(d.address, d.port, sa);
    }
    i -= quint64(plan.unicast.size());
    for (const Cidr &c : plan.subnets) {
        if (i < c.count()) {
            *sa = {};
            sa->sin_family = AF_INET;
            sa->sin_port = htons(quint16(plan.port));
            sa->sin_addr.s_addr = htonl(c.first() + quint32(i));
            return true;
        }
        i -= c.count();
    }
    return false;
}

} // namespace

QList<FoundReader> runSearch(int fd, const SearchPlan &plan, const std::function<void(const FoundReader &)> &onFound,
                             const std::function<void(const SearchProgress &)> &onProgress)
{
    QList<FoundReader> found;
    QSet<QString> seen;
    const QByteArray request = searchFrame();
    const quint64 total = requestCount(plan);
    // At least 1, because the rate is a divisor below.
    const qint64 rate = qMax(1, plan.rate);

    auto collect = [&](const Received &r) {
        const std::optional<DeviceInfoReport> rec = decodeDeviceInfo(r.data);
        if (!rec)
            return;
        // A reader answering twice is one reader, also when bits the fields
        // do not show differ.
        const QString key = recordTexts(*rec).join(QLatin1Char(','));
        if (seen.contains(key))
            return;
        seen.insert(key);
        FoundReader f{*rec, r.from, isoNow()};
        found << f;
        if (onFound)
            onFound(f);
    };

    QElapsedTimer clock;
    clock.start();
    quint64 sent = 0;
    // Negative while requests remain to be sent; set once, after the last.
    qint64 deadline = -1;
    const auto progress = [&] {
        if (!onProgress)
            return;
        SearchProgress p;
        p.sent = sent;
        p.total = total;
        p.found = found.size();
        p.elapsedMs = clock.elapsed();
        // With 8000 requests left at 4000 a second, sending takes 2000 ms more, and the final wait
        // is added to that.
        const qint64 sending = qint64(double(total - sent) * 1000.0 / double(rate));
        p.leftMs = deadline >= 0 ? qMax<qint64>(0, deadline - clock.elapsed()) : sending + plan.waitMs;
        onProgress(p);
    };
    while (!Interruption::signal()) {
        progress();
        // Requests due by now at the rate; the first goes at once.
        const qint64 elapsedNs = clock.nsecsElapsed();
        // At 4000 a second, 1 ms after the start gives 1000 * 4000 / 1000000 + 1 = 5 requests due.
        // After a delay the loop below catches up in one burst.
        const quint64 due = qMin<quint64>(total, quint64(elapsedNs / 1000 * rate / 1000000) + 1);
        while (sent < due) {
            sockaddr_in sa;
            if (destinationAt(plan, sent, &sa) && sendDatagramTo(fd, request, sa))
                logSent(Peer::of(sa).destination(), request);
            // Counted even when the address or the send failed: sent is also the index into the
            // plan, and the sweep must move past that entry.
            ++sent;
        }
        if (sent >= total && deadline < 0)
            deadline = clock.elapsed() + plan.waitMs;

        int waitMs;
        if (sent < total) {
            // The moment the next request falls due: with 5 sent at 4000 a second, 1.25 ms after
            // the start.
            const qint64 nextNs = qint64((sent * 1000000000.0) / double(rate));
            waitMs = int(qMax<qint64>(0, (nextNs - clock.nsecsElapsed()) / 1000000));
        } else {
            waitMs = int(deadline - clock.elapsed());
            if (waitMs <= 0)
                break;
        }
        // At most a fifth of a second at a time, for the progress line.
        if (std::optional<Received> r = receiveWithin(fd, qMin(waitMs, 200))) {
            collect(*r);
            // Whatever else is queued, without waiting.
            while (std::optional<Received> more = receiveWithin(fd, 0))
                collect(*more);
        }
    }
    return found;
}
