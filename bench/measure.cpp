#include "bench/measure.h"

#include "bench/benchutil.h"
#include "net/udpendpoint.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

constexpr int kStats = 12;

bool readStats(Side &side, long long v[kStats])
{
    side.child->tell("stats");
    std::string line;
    while (side.child->readLine(&line, 5000)) {
        if (std::sscanf(line.c_str(), "STATS %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld", &v[0],
                        &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]) == kStats)
            return true;
    }
    return false;
}

// The program's allocations (listener, GUI thread) and acknowledgements so
// far; answered by its control thread at once, so that a load can ask in
// its middle.
struct Allocs
{
    long long listener = -1, gui = -1, acks = -1;
};
Allocs readAllocs(Side &side)
{
    Allocs a;
    if (!side.window)
        return a;
    side.child->tell("allocs");
    std::string line;
    while (side.child->readLine(&line, 5000)) {
        if (std::sscanf(line.c_str(), "ALLOCS %lld %lld %lld", &a.listener, &a.gui, &a.acks) == 3)
            return a;
    }
    return Allocs();
}

// The steady state: what the second half of the load allocated.
void allocsSince(const Allocs &middle, const Allocs &end, Load &L)
{
    if (middle.acks < 0 || end.acks < 0)
        return;
    L.listenerAllocs = end.listener - middle.listener;
    L.guiAllocs = end.gui - middle.gui;
    L.allocAcks = end.acks - middle.acks;
}

bool lossFree(const Load &L) { return L.loss < 0.001; }

} // namespace

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

Rtt closedLoop(Client &client, Side &side, Work w, double seconds)
{
    client.settle(side);
    if (w == Repeats)
        client.prime(side);
    std::vector<double> all, ack;
    Rtt r;
    const int64_t end = nowNs() + int64_t(seconds * 1e9);
    const long maxSamples = 2000000;
    int reader = 0;
    while (nowNs() < end && r.samples < maxSamples) {
        const Tally before = client.tally();
        const int64_t t0 = nowNs();
        client.sendBatch(side, reader, w, 1);
        int64_t tAck = 0;
        const int64_t giveUp = t0 + 1000000000;
        // The client polls instead of sleeping, so that its own wake-up on a
        // busy machine stays out of the round trip; the server still sleeps
        // in its receive as it would.
        while (client.tally().total() - before.total() < repliesPer(w) && nowNs() < giveUp) {
            client.drain();
            if (!tAck && client.tally().acks > before.acks)
                tAck = nowNs();
        }
        const int64_t t1 = nowNs();
        if (client.tally().total() - before.total() < repliesPer(w)) {
            ++r.timeouts;
            client.drainQuiet(50);
        } else {
            all.push_back(double(t1 - t0) / 1000.0);
            ack.push_back(double((tAck ? tAck : t1) - t0) / 1000.0);
        }
        ++r.samples;
        reader = (reader + 1) % client.readers();
    }
    r.p50 = percentile(all, 0.50);
    r.p99 = percentile(all, 0.99);
    r.ackP50 = percentile(ack, 0.50);
    r.ackP99 = percentile(ack, 0.99);
    return r;
}

namespace {

// What the client's own loop offers: reports at `rate` (0: as fast as it can)
// for `seconds`, counted by its tally. The hostile floods and the repeats.
void clientLoad(Client &client, Side &side, Work w, double rate, double seconds, Load &L, Allocs &middleAllocs)
{
    const Tally t0 = client.tally();
    const int64_t start = nowNs();
    const int64_t end = start + int64_t(seconds * 1e9);
    const int64_t warmAt = start + int64_t(std::min(0.5, seconds / 5) * 1e9);
    // A flood is bounded by count as well as by time: no client here sends
    // five million datagrams a second.
    const long long limit = (long long)std::ceil((rate > 0 ? rate : 5e6) * seconds);
    bool warm = false;
    Tally atWarm;
    int64_t warmNs = start;
    // A flood is also read in windows of a second: a machine shared with other
    // work can only slow a server down, never speed it up, so the best window
    // is the steadiest estimate of what the server can do.
    const int64_t windowNs = int64_t(std::min(1.0, seconds / 4) * 1e9);
    int64_t windowStart = 0;
    long long windowReplies = 0;
    long long sent = 0;
    int reader = 0;
    const int64_t middle = start + (end - start) / 2;
    for (;;) {
        const int64_t now = nowNs();
        if (now >= end || sent >= limit)
            break;
        if (!L.rssMiddleKb && now >= middle) {
            L.rssMiddleKb = side.child->rssKb();
            middleAllocs = readAllocs(side);
        }
        if (!warm && now >= warmAt) {
            warm = true;
            atWarm = client.tally();
            warmNs = now;
            windowStart = now;
            windowReplies = atWarm.total();
        }
        if (warm && now - windowStart >= windowNs) {
            const long long replies = client.tally().total();
            L.bestWindow = std::max(L.bestWindow, double(replies - windowReplies) / (double(now - windowStart) * 1e-9));
            windowStart = now;
            windowReplies = replies;
        }
        long long due = rate > 0 ? std::min(limit, (long long)(double(now - start) * 1e-9 * rate) + 1) : sent + 32;
        if (due > sent) {
            const int n = int(std::min<long long>(due - sent, 32));
            sent += client.sendBatch(side, reader, w, n);
            reader = (reader + 1) % client.readers();
        }
        client.drain();
        if (rate > 0 && due <= sent) {
            const int64_t next = start + int64_t(double(sent) / rate * 1e9);
            const int64_t wait = next - nowNs();
            if (wait > 50000)
                client.waitAndDrain(std::min<int64_t>(wait - 20000, 1000000));
        }
    }
    const int64_t sendEnd = nowNs();
    const Tally atEnd = client.tally();
    if (!warm) {
        atWarm = t0;
        warmNs = start;
    }
    L.sent = sent;
    L.offered = double(sent) / (double(sendEnd - start) * 1e-9);
    L.replyRate = double(atEnd.total() - atWarm.total()) / (double(sendEnd - warmNs) * 1e-9);
    L.sendEndNs = sendEnd;
}

// The generator's readers, `readers` of them, sending new card reads and no
// repeats to the server at `port`. Their addresses run on past one /24; their
// port is one that no server here binds, so that what the sockets of either
// side drop is booked to that side.
LoadConfig generatorConfig(int port, double rate, double seconds, int readers)
{
    LoadConfig config;
    for (int r = 0; r < readers; ++r) {
        ReaderParams p;
        p.identify(Destination{QStringLiteral("127.0.%1.%2").arg(2 + r / 254).arg(1 + r % 254), kGeneratorPort}, r);
        config.readers << p;
    }
    config.host = Destination{QStringLiteral("127.0.0.1"), port};
    config.rate = rate;
    config.durationMs = qint64(seconds * 1000);
    config.mix = LoadMix{100, 0, 0, 0, 0};
    config.repeatMs = 1000;   // beyond the timeouts used here: new reports only, never repeats
    return config;
}

// New reports come from the project's load generator (rfidsim --load's),
// each reader of it a socket of its own: open loop at `rate`, or as fast as it
// offers (rate 0). What comes back is counted whenever it comes, also after
// the report's own time.
void generatedLoad(Side &side, double rate, double seconds, int readers, Load &L, Allocs &middleAllocs)
{
    LoadConfig config = generatorConfig(side.port, rate > 0 ? rate : kFloodRate, seconds, readers);
    // The generator waits this long after the last report for its answers
    // before it returns, and a flood's lag is measured after that: a flood
    // waits little. Answers later than this still count (as late ones) while
    // the generator waits for others.
    config.ackTimeoutMs = rate > 0 ? 300 : 20;
    LoadGenerator generator(config);
    QString error;
    if (!generator.open(&error)) {
        // Nothing sent would pass for a load without loss.
        std::fprintf(stderr, "rfidbench: the load generator: %s\n", qPrintable(error));
        std::exit(1);
    }
    const int64_t start = nowNs();
    const int64_t middle = start + int64_t(seconds * 0.5e9);
    // Every answer the server sent counts as work done: acknowledgements and
    // replies, in time or late.
    auto answeredOf = [](const LoadFigures &f) { return double(f.acked + f.replies + f.late); };
    // Once a second, while the load lasts: the best second, the answers from
    // the end of the first second to the end of the load, and memory at the middle.
    double lastSeconds = 0, lastAnswered = 0, firstSecond = -1, firstAnswered = 0;
    const LoadFigures f = generator.run([&](const LoadFigures &now) {
        const double answered = answeredOf(now);
        if (now.seconds > lastSeconds) {
            L.bestWindow = std::max(L.bestWindow, (answered - lastAnswered) / (now.seconds - lastSeconds));
            if (firstSecond < 0) {
                firstSecond = now.seconds;
                firstAnswered = answered;
            } else if (now.seconds > firstSecond) {
                L.replyRate = (answered - firstAnswered) / (now.seconds - firstSecond);
            }
            lastSeconds = now.seconds;
            lastAnswered = answered;
        }
        if (!L.rssMiddleKb && nowNs() >= middle) {
            L.rssMiddleKb = side.child->rssKb();
            middleAllocs = readAllocs(side);
        }
    });
    L.sent = (long long)f.sent;
    L.offered = f.achievedRate;
    L.acks = (long long)f.acked;
    L.replies = (long long)f.replies;
    L.late = (long long)f.late;
    // A load too short for two points of progress: what came in its time.
    if (firstSecond < 0 || L.replyRate <= 0)
        L.replyRate = lastSeconds > 0 ? lastAnswered / lastSeconds : answeredOf(f) / std::max(seconds, 1e-3);
    if (L.bestWindow <= 0)
        L.bestWindow = L.replyRate;
    L.sendEndNs = start + int64_t(f.seconds * 1e9);
    L.generatorBehind = f.generatorBehind;
}

} // namespace

Load openLoop(Client &client, Side &side, Work w, double rate, double seconds)
{
    client.settle(side);
    if (w == Repeats)
        client.prime(side);
    Load L;
    L.asked = rate;
    long long stats0[kStats] = {};
    if (side.window)
        readStats(side, stats0);
    L.rssBeforeKb = side.child->rssKb();
    side.child->resetPeak();
    // New reports are answered to the generator's sockets, the rest to the client's.
    const auto clientDrops = [&] { return w == NewReports ? udpDrops(kGeneratorPort) : client.clientDrops(); };
    const long long drops0 = udpDrops(side.port), cdrops0 = clientDrops();
    const Tally t0 = client.tally();

    Allocs middleAllocs;
    if (w == NewReports)
        generatedLoad(side, rate, seconds, client.readers(), L, middleAllocs);
    else
        clientLoad(client, side, w, rate, seconds, L, middleAllocs);

    if (side.window) {
        const int64_t caughtUp = client.settle(side);
        L.lagMs = double(caughtUp - L.sendEndNs) / 1e6;
        allocsSince(middleAllocs, readAllocs(side), L);
    }
    client.drainQuiet(side.window ? 100 : 300);
    L.rssAfterKb = side.child->rssKb();
    L.peakKb = side.child->peakKb();
    if (w != NewReports) {
        const Tally t1 = client.tally();
        L.acks = t1.acks - t0.acks;
        L.replies = t1.replies - t0.replies;
    }
    const double expected = double(L.sent) * repliesPer(w);
    const double answered = double(L.acks + L.replies + L.late);
    L.loss = expected > 0 ? std::max(0.0, 1.0 - answered / expected) : 0;
    L.serverDrops = udpDrops(side.port) - drops0;
    L.clientDrops = clientDrops() - cdrops0;
    if (side.window) {
        long long s1[kStats] = {};
        if (readStats(side, s1)) {
            L.progDatagrams = (s1[0] - s1[1]) - (stats0[0] - stats0[1]);   // without the markers
            L.progAcks = s1[2] - stats0[2];
            L.progReplies = s1[3] - stats0[3];
            L.largestBatch = s1[7];
            L.rows = s1[9];
        }
    }
    return L;
}

LoadFigures generatorCeiling(double seconds, int readers)
{
    // A server that answers nothing: a socket that is never read.
    const BindResult silent = openBoundSocket(QStringLiteral("127.0.0.1"), kSilentPort, kNonBlocking);
    LoadConfig config = generatorConfig(kSilentPort, kFloodRate, seconds, readers);
    config.ackTimeoutMs = 100;
    config.expectReply = false;
    LoadGenerator generator(config);
    QString error;
    LoadFigures f;
    if (generator.open(&error))
        f = generator.run();
    else
        std::fprintf(stderr, "rfidbench: the load generator: %s\n", qPrintable(error));
    closeSocket(silent.fd);
    return f;
}

Load searchLossFree(Client &client, Side &side, Work w, double saturatedReports, int steps, double seconds,
                    int runs, std::vector<std::string> *trace)
{
    double lo = std::max(1000.0, 0.2 * saturatedReports), hi = std::max(2000.0, 1.3 * saturatedReports);
    Load best;
    bool found = false;
    auto probe = [&](double rate) {
        for (int run = 0; run < runs; ++run) {
            const Load L = openLoop(client, side, w, rate, seconds);
            char buf[200];
            std::snprintf(buf, sizeof buf, "    %-8s %-11s ask %8.0f/s  sent %8.0f/s  loss %7.4f %%  server drops %lld%s",
                          side.name, workName(w), rate, L.offered, L.loss * 100, L.serverDrops,
                          L.clientDrops ? "  (client dropped replies!)" : "");
            trace->push_back(buf);
            std::printf("%s\n", buf);
            std::fflush(stdout);
            if (lossFree(L)) {
                if (!found || L.offered > best.offered)
                    best = L;
                found = true;
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < steps; ++i) {
        const double mid = (lo + hi) / 2;
        if (probe(mid))
            lo = mid;
        else
            hi = mid;
    }
    if (!found) {
        // Nothing above the start passed: walk down until something does.
        for (double r = lo; r >= 500 && !found; r /= 2)
            probe(r);
    }
    return best;
}

} // namespace bench
