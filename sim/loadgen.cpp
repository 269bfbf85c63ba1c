#include "sim/loadgen.h"

#include "net/udpendpoint.h"
#include "protocol/cardreports.h"
#include "protocol/codec.h"
#include "sim/simreader.h"
#include "sim/words.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <random>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

// ------------------------------------------------------------------- mix

int reportKindIndex(quint8 kind)
{
    const auto at = std::find(kReportKinds.begin(), kReportKinds.end(), kind);
    return at == kReportKinds.end() ? -1 : int(at - kReportKinds.begin());
}

std::optional<LoadMix> LoadMix::parse(const QString &text, QString *error)
{
    LoadMix mix{0, 0, 0, 0, 0};
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        bool ok = false;
        const int value = part.section(QLatin1Char('='), 1).trimmed().toInt(&ok);
        int *into = name == QLatin1String("c1")       ? &mix.ic
                    : name == QLatin1String("d1")     ? &mix.id
                    : name == QLatin1String("cf")     ? &mix.icLeave
                    : name == QLatin1String("df")     ? &mix.idLeave
                    : name == QLatin1String("repeat") ? &mix.repeat
                                                      : nullptr;
        if (!into || !ok || value < 0 || value > 100 || !part.contains(QLatin1Char('='))) {
            *error = Sim::tr("'%1' is not NAME=PERCENT, NAME one of c1, d1, cf, df, repeat").arg(part);
            return std::nullopt;
        }
        *into = value;
    }
    if (mix.ic + mix.id + mix.icLeave + mix.idLeave != 100) {
        *error = Sim::tr("the shares of c1, d1, cf and df add up to %1, not 100")
                     .arg(mix.ic + mix.id + mix.icLeave + mix.idLeave);
        return std::nullopt;
    }
    return mix;
}

QString LoadMix::text() const
{
    return QStringLiteral("c1=%1,d1=%2,cf=%3,df=%4,repeat=%5").arg(ic).arg(id).arg(icLeave).arg(idLeave).arg(repeat);
}

// ---------------------------------------------------------------- stages

std::optional<QVector<LoadStage>> LoadStage::parseList(const QString &text, QString *error)
{
    QVector<LoadStage> stages;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString time = part.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
        const QString target = part.section(QLatin1Char(':'), 1).trimmed();
        // "30s", "500ms", "2m".
        qint64 unit = 1000;
        QString digits = time;
        if (time.endsWith(QLatin1String("ms"))) {
            unit = 1;
            digits.chop(2);
        } else if (time.endsWith(QLatin1Char('s'))) {
            digits.chop(1);
        } else if (time.endsWith(QLatin1Char('m'))) {
            unit = 60000;
            digits.chop(1);
        }
        bool timeOk = false, rateOk = false;
        const double amount = digits.toDouble(&timeOk);
        const double rate = target.toDouble(&rateOk);
        const qint64 ms = timeOk ? qint64(std::llround(amount * double(unit))) : 0;
        if (!part.contains(QLatin1Char(':')) || !timeOk || !rateOk || digits.isEmpty() || digits.startsWith(QLatin1Char('-'))
            || !std::isfinite(rate) || rate < 0 || rate > 10000000 || ms < 100 || ms > 24LL * 3600 * 1000) {
            *error = Sim::tr("'%1' is not TIME:RATE, e.g. 30s:1000 (a stage of 0.1 s to a day, a rate from 0 to "
                             "10000000)")
                         .arg(part);
            return std::nullopt;
        }
        stages << LoadStage{ms, rate};
    }
    qint64 total = 0;
    double peak = 0;
    for (const LoadStage &st : stages) {
        total += st.durationMs;
        peak = std::max(peak, st.target);
    }
    if (total > 24LL * 3600 * 1000 || peak < 1) {
        *error = Sim::tr("the stages last more than a day, or never offer a report a second");
        return std::nullopt;
    }
    return stages;
}

// ----------------------------------------------------------------- rules

namespace LoadRule {

const char *name(int rule)
{
    static const char *const names[kCount] = {"ack-missing", "ack-bytes",  "ack-unsent",    "repeat-not-acked",
                                              "reply-missing", "reply-card", "answer-source", "stray"};
    return rule >= 0 && rule < kCount ? names[rule] : "";
}

QString explanation(int rule)
{
    switch (rule) {
    case AckMissing: return Sim::tr("a report not acknowledged within the acknowledgement timeout");
    case AckBytes: return Sim::tr("an acknowledgement that is not 69 and bytes 1 to 8 of the report it answers");
    case AckUnsent: return Sim::tr("an acknowledgement of a report this reader never sent");
    case RepeatNotAcked: return Sim::tr("a repeated report (the same header again) not acknowledged again");
    case ReplyMissing: return Sim::tr("a card read acknowledged but not answered on the reader's display");
    case ReplyCard: return Sim::tr("a display reply naming another card than the card read it answers, or "
                                   "addressed to another device number");
    case AnswerSource: return Sim::tr("an answer from another address or port than the one the reports went to");
    case Stray: return Sim::tr("a datagram from the server that answers nothing that was sent");
    default: return QString();
    }
}

int byName(const QString &text)
{
    QString wanted = text;
    wanted.replace(QLatin1Char('_'), QLatin1Char('-'));
    for (int r = 0; r < kCount; ++r)
        if (wanted == QLatin1String(name(r)))
            return r;
    return -1;
}

QString brokenText(const std::array<quint64, kCount> &violations)
{
    QStringList broken;
    for (int r = 0; r < kCount; ++r)
        if (violations[size_t(r)])
            broken << QStringLiteral("%1 (%2)").arg(QLatin1String(name(r))).arg(violations[size_t(r)]);
    return broken.join(QStringLiteral(", "));
}

} // namespace LoadRule

// -------------------------------------------------------------- figures

void IcmpCounts::merge(const IcmpCounts &o)
{
    portUnreachable += o.portUnreachable;
    hostUnreachable += o.hostUnreachable;
    netUnreachable += o.netUnreachable;
    prohibited += o.prohibited;
    other += o.other;
}

bool LoadFigures::brokeARule() const
{
    for (quint64 v : violations)
        if (v)
            return true;
    return false;
}

bool LoadFigures::pass() const
{
    for (const LoadThresholdResult &t : thresholds)
        if (!t.met)
            return false;
    return !brokeARule() && !generatorBehind && unsent == 0 && icmp.total() == 0 && !interrupted && sent > 0;
}

Phrase LoadFigures::verdictWhy() const
{
    if (pass())
        return Phrase();
    QVector<Phrase> why;
    const QString broken = LoadRule::brokenText(violations);
    if (!broken.isEmpty())
        why << Sim::both("the server broke %1").arg(broken);
    // What the kernel was told on the way: the plainest account of a server
    // that is not there.
    const Phrase at(host.isEmpty() ? QStringLiteral("the host") : host);
    if (icmp.portUnreachable)
        why << Sim::both("nothing listens at %1 (port unreachable %2 times)").arg(at).arg(icmp.portUnreachable);
    if (icmp.hostUnreachable)
        why << Sim::both("%1 cannot be reached (host unreachable %2 times)").arg(at).arg(icmp.hostUnreachable);
    if (icmp.netUnreachable)
        why << Sim::both("no route to %1 (network unreachable %2 times)").arg(at).arg(icmp.netUnreachable);
    if (icmp.prohibited)
        why << Sim::both("a firewall refuses datagrams to %1 (administratively prohibited %2 times)")
                   .arg(at)
                   .arg(icmp.prohibited);
    if (icmp.other)
        why << Sim::both("%1 other ICMP error(s) on the way to %2").arg(icmp.other).arg(at);
    if (generatorBehind)
        why << Sim::both("the generator could not keep its own schedule: the figures say more about this "
                         "machine than about the server (offer less, or spread the readers over more machines)");
    // On one machine the kernel charges a datagram to its sender until the
    // receiver reads it, so full send buffers here mostly mean a server that
    // reads too slowly.
    if (unsent)
        why << Sim::both("%1 datagram(s) could not be sent: the readers' sockets would not take them (a server "
                         "on this machine that reads too slowly holds their buffers; otherwise this machine's "
                         "network is full)")
                   .arg(unsent);
    for (const LoadThresholdResult &t : thresholds)
        if (!t.met)
            why << Sim::both("threshold %1 missed (%2)").arg(Phrase(t.text), t.value);
    if (sent == 0)
        why << Sim::both("no report was sent");
    // A stopped run is no pass, whatever it saw before the stop.
    if (interrupted)
        why << (why.isEmpty() ? Sim::both("interrupted (%1 report(s) cut short); no rule broke before the stop")
                              : Sim::both("interrupted (%1 report(s) cut short)"))
                   .arg(cutShort);
    Phrase joined;
    for (const Phrase &p : why)
        joined = joined.isEmpty() ? p : joined + Sim::both("; ") + p;
    return joined;
}

QString LoadFigures::verdictReason() const
{
    return verdictWhy().english();
}

void LoadFigures::merge(const LoadFigures &o)
{
    seconds = qMax(seconds, o.seconds);
    offeredRate += o.offeredRate;
    achievedRate += o.achievedRate;
    readers += o.readers;
    sent += o.sent;
    repeats += o.repeats;
    acked += o.acked;
    ackedLate += o.ackedLate;
    replies += o.replies;
    repliesLate += o.repliesLate;
    cardReads += o.cardReads;
    commands += o.commands;
    late += o.late;
    forgotten += o.forgotten;
    cutShort += o.cutShort;
    unsent += o.unsent;
    otherSource += o.otherSource;
    warmupSent += o.warmupSent;
    for (size_t i = 0; i < sentKinds.size(); ++i)
        sentKinds[i] += o.sentKinds[i];
    icmp.merge(o.icmp);
    for (size_t i = 0; i < violations.size(); ++i)
        violations[i] += o.violations[i];
    ackLatency.merge(o.ackLatency);
    replyLatency.merge(o.replyLatency);
    lag.merge(o.lag);
    generatorBehind = generatorBehind || o.generatorBehind;
    interrupted = interrupted || o.interrupted;
    if (host.isEmpty())
        host = o.host;
    // The seconds of runs on several machines add up by the wall clock:
    // counts add, and a second's latencies are the highest any machine saw
    // (its own percentiles do not merge).
    if (!runs.isEmpty() && !o.runs.isEmpty() && !o.series.isEmpty()) {
        const qint64 shift = qint64(std::llround(double(o.runs.first().startedUtcMs - runs.first().startedUtcMs) / 1000.0));
        for (const LoadSecond &theirs : o.series) {
            const qint64 at = qint64(theirs.index - 1) + shift;
            if (at < 0 || at > 24 * 3600)
                continue;
            while (series.size() <= at) {
                LoadSecond empty;
                empty.index = series.size() + 1;
                empty.sending = false;
                series.append(empty);
            }
            LoadSecond &ours = series[int(at)];
            ours.warmup = ours.warmup && theirs.warmup;
            ours.sending = ours.sending || theirs.sending;
            ours.offered += theirs.offered;
            ours.sent += theirs.sent;
            ours.repeats += theirs.repeats;
            ours.acked += theirs.acked;
            ours.late += theirs.late;
            ours.replies += theirs.replies;
            ours.unsent += theirs.unsent;
            for (size_t i = 0; i < ours.violations.size(); ++i)
                ours.violations[i] += theirs.violations[i];
            ours.icmp.merge(theirs.icmp);
            ours.ackSamples += theirs.ackSamples;
            ours.ackP50 = std::max(ours.ackP50, theirs.ackP50);
            ours.ackP99 = std::max(ours.ackP99, theirs.ackP99);
            ours.ackMax = std::max(ours.ackMax, theirs.ackMax);
            ours.lagP99 = std::max(ours.lagP99, theirs.lagP99);
        }
    }
    runs += o.runs;
    thresholds.clear();   // judged again on the whole
}

// --------------------------------------------------------------- engine

namespace {

constexpr int kBatch = 64;               // datagrams a system call, each way
constexpr int kReportRoom = 64;          // bytes a report takes at most here
constexpr quint64 kSecond = 1000000000ull;
constexpr quint64 kMs = 1000000ull;
constexpr quint64 kNone = ~quint64(0);
// Lag beyond this and the schedule is no longer the server's to answer for.
constexpr quint64 kBehindLag = 10 * kMs;
// Reports are kept after their judgement, so that a late answer is still
// measured, up to this many in all (64 MiB of slots)...
constexpr quint64 kKeptSlots = quint64(1) << 21;
// ... and never more than this, even for those still waiting.
constexpr quint64 kMaxSlots = quint64(1) << 23;
// The ring's first room; it doubles as reports come.
constexpr quint64 kFirstSlots = 4096;

quint64 nowNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return quint64(t.tv_sec) * kSecond + quint64(t.tv_nsec);
}

quint64 nextPow2(quint64 n)
{
    quint64 p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

enum SlotFlag : quint16 {
    kLive = 1,             // not judged yet
    kHeld = 2,             // a report is in the slot, its answers are still counted
    kAcked = 4,            // a right acknowledgement came, whenever
    kAckedInTime = 8,
    kWrongAck = 16,
    kReplied = 32,         // the display reply naming its card came, whenever
    kRepliedInTime = 64,
    kReplyWrong = 128,     // answered on the display with another card
    kLostAck = 256,        // the reader takes its first acknowledgement as lost
    kWarmup = 512,         // left out of every figure
    kCut = 1024,           // a stop ended the run before its time was up
};

// One report from its offer until it is forgotten; the ring of them is the
// schedule's memory, taken once.
struct Slot
{
    quint64 due = 0;        // ns
    quint64 lastSent = 0;   // ns; 0 before its first send
    quint32 card = 0;       // its sequence number + 1: distinct for every report
    quint32 reader = 0;
    quint16 packet = 0;
    quint16 flags = 0;
    quint8 kind = 0;
    quint8 sends = 0;
    quint8 acks = 0;        // right acknowledgements, whenever they came
    quint8 replies = 0;     // display replies naming its card
};
static_assert(sizeof(Slot) == 32, "a slot is half a cache line");

struct RepeatDue
{
    quint64 at;
    quint64 seq;
};

struct Reader
{
    int fd = -1;
    Destination at;
    CardReport report;                 // its address, device number and serial; the rest per report
    quint16 packet = 0;
    quint64 offered = 0;               // reports, to tell a packet number it never used
    std::vector<quint32> inflight;     // packet number (masked) -> sequence number (low 32 bits)
    // Its card reads still waiting for their display reply, oldest first (a
    // ring): a reply that names another card is booked to one of them.
    std::vector<quint32> awaiting;
    quint64 awaitHead = 0, awaitTail = 0;
    quint64 lastAckedRead = kNone;     // the card read acknowledged last: a reply follows its acknowledgement
    quint64 ackDebt = 0;               // acknowledgements still owed to its sends no longer held
    std::vector<quint64> outbox;       // sequence numbers to send this turn
    std::unique_ptr<SimReader> sim;    // answers the server's other commands, made when one comes
};

// The errors a send or receive reports for an ICMP message that came back
// for an earlier datagram; the datagram at hand is not at fault.
bool isIcmpErrno(int e)
{
    return e == ECONNREFUSED || e == EHOSTUNREACH || e == ENETUNREACH || e == EHOSTDOWN || e == EPROTO
           || e == EACCES;
}

} // namespace

struct LoadGenerator::Engine
{
    LoadConfig config;
    std::vector<Reader> readers;
    sockaddr_in host = {};
    int epoll = -1;
    DatagramTap *tap = nullptr;

    std::vector<Slot> ring;
    quint64 ringMask = 0;
    quint64 ringCap = 0;       // the most slots the ring grows to
    quint64 keptCap = 0;       // ... and the most it grows to for reports already judged
    quint64 mostReports = 0;   // of a replay's readers, the most reports one sends
    quint32 packetMask = 0;
    quint64 awaitMask = 0;
    std::vector<RepeatDue> repeatRing;
    quint64 repeatHead = 0, repeatTail = 0;
    std::array<quint8, 100> kinds{};

    // A replay's card reads by reader and card, so that a reply finds the
    // read it answers at once: each read, the next read of that card by
    // that reader; and for each reader and card the oldest read not yet
    // answered and the last answered.
    static constexpr quint32 kNoRead = ~quint32(0);
    struct CardReads
    {
        quint32 waiting = kNoRead;
        quint32 answered = kNoRead;
    };
    std::vector<quint32> nextReadOfCard;
    std::vector<CardReads> cardReads;
    QHash<quint64, quint32> scriptedCards;   // reader << 32 | card -> its CardReads

    // The schedule.
    quint64 t0 = 0;
    qint64 startedUtc = 0;       // t0 on the wall clock, ms since 1970
    quint64 timeout = 0;         // ns
    quint64 warmupNs = 0;
    quint64 endNs = 0;           // of offering, from t0 (by time)
    double nextDue = 0;          // ns from t0, of the next report to offer
    bool scheduleDone = false;
    quint64 measuredOffered = 0;
    quint64 measuredEnd = 0;     // when the last report was offered, or the stop came (ns)
    std::mt19937_64 random;
    std::exponential_distribution<double> gaps;

    quint64 nextSeq = 0;    // the next report to offer
    quint64 oldest = 0;     // the oldest report not yet judged
    quint64 kept = 0;       // the oldest report still held for its answers
    quint64 overflow = 0;   // reports judged early for want of room
    quint64 unoffered = 0;  // reports still due when the time was up
    bool stopping = false;
    quint64 graceEnd = 0;
    bool fineWaits = true;  // epoll_pwait2 is there (Linux 5.11 and later)
    LoadFigures figures;

    // The second under way.
    LoadSecond second;
    quint64 secondStart = 0;
    LatencyHistogram secondAcks;
    LatencyHistogram secondLag;
    quint64 secondOffers = 0;    // reports offered within it
    QVector<LoadSecond> series;

    // Receive buffers, taken once.
    std::vector<char> inStorage;
    std::array<iovec, kBatch> inIov{};
    std::array<sockaddr_in, kBatch> inFrom{};
    std::array<mmsghdr, kBatch> inMsgs{};
    std::array<char, kBatch * kReportRoom> outStorage{};
    std::array<iovec, kBatch> outIov{};
    std::array<mmsghdr, kBatch> outMsgs{};

    // The ramp, in ns from the start of the load: where each stage starts,
    // its rates at both ends (a ns), and the reports due before it.
    struct Ramp
    {
        double start, length, from, to, before;
    };
    std::vector<Ramp> ramp;
    double rampTotal = 0;                      // reports due over the whole ramp
    double arrivalsSoFar = 0;                  // Poisson: the unit gaps drawn, in reports
    std::exponential_distribution<double> unitGaps{1.0};

    explicit Engine(const LoadConfig &c) : config(c), random(c.seed), gaps(c.rate / double(kSecond))
    {
        double at = 0, rate = 0;
        for (const LoadStage &st : config.stages) {
            const double length = double(st.durationMs) * double(kMs);
            const double to = st.target / double(kSecond);
            ramp.push_back(Ramp{at, length, rate, to, rampTotal});
            rampTotal += (rate + to) / 2 * length;
            at += length;
            rate = to;
        }
    }

    // Reports the schedule has due from the start of the load to `t` ns
    // after it (a ramp has no warm-up).
    double dueBefore(double t) const
    {
        if (t <= 0)
            return 0;
        if (config.script)
            return double(std::upper_bound(config.script->begin(), config.script->end(), quint64(t),
                                           [](quint64 at, const ScriptedReport &r) { return at < r.atNs; })
                          - config.script->begin());
        if (ramp.empty())
            return t * config.rate / double(kSecond);
        for (const Ramp &r : ramp) {
            if (t <= r.start + r.length) {
                const double dt = t - r.start;
                return r.before + r.from * dt + (r.to - r.from) * dt * dt / (2 * r.length);
            }
        }
        return rampTotal;
    }

    // When the schedule has `n` reports due (ns from the start of the ramp);
    // past its end when it never has.
    double rampTimeOf(double n) const
    {
        for (const Ramp &r : ramp) {
            const double within = (r.from + r.to) / 2 * r.length;
            if (n >= r.before + within)
                continue;
            const double k = (r.to - r.from) / (2 * r.length);
            const double left = n - r.before;
            if (std::abs(k) < 1e-30)
                return r.start + left / r.from;
            // k dt² + from dt − left = 0, its first root within the stage.
            const double root = (-r.from + std::sqrt(std::max(0.0, r.from * r.from + 4 * k * left))) / (2 * k);
            return r.start + std::clamp(root, 0.0, r.length);
        }
        return ramp.empty() ? 0 : ramp.back().start + ramp.back().length + 1;
    }

    ~Engine()
    {
        for (Reader &r : readers)
            closeSocket(r.fd);
        if (epoll >= 0)
            ::close(epoll);
    }

    bool open(QString *error)
    {
        if (!toSockaddr(config.host.address, config.host.port, &host) || config.host.port == 0) {
            *error = Sim::tr("--host %1 is not an IPv4 address and port").arg(config.host.text());
            return false;
        }
        // A reader a socket: the usual limit of open files is far below a big range.
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        }
        epoll = epoll_create1(EPOLL_CLOEXEC);
        if (epoll < 0) {
            *error = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        readers.resize(size_t(config.readers.size()));
        for (int i = 0; i < config.readers.size(); ++i) {
            Reader &r = readers[size_t(i)];
            const ReaderParams &who = config.readers.at(i);
            r.at = who.endpoint();
            const BindResult bound = openBoundSocket(r.at.address, r.at.port, kNonBlocking);
            r.fd = bound.fd;
            if (!bound.ok) {
                *error = QStringLiteral("%1: %2").arg(r.at.text(), QString::fromLocal8Bit(strerror(bound.error)));
                return false;
            }
            // Room for what a slow server on this machine has not read yet
            // (charged to the sender until then); forced where allowed.
            const int sendBuffer = 4 << 20;
            if (setsockopt(r.fd, SOL_SOCKET, SO_SNDBUFFORCE, &sendBuffer, sizeof sendBuffer) != 0)
                setsockopt(r.fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);   // best effort
            // The ICMP errors that come back for what it sent (nothing listens,
            // no route), to say why a server does not answer.
            const int on = 1;
            setsockopt(r.fd, SOL_IP, IP_RECVERR, &on, sizeof on);
            epoll_event ev = {};
            ev.events = EPOLLIN;   // errors are reported whether asked or not
            ev.data.u32 = quint32(i);
            epoll_ctl(epoll, EPOLL_CTL_ADD, r.fd, &ev);
            r.report.address = who.address;
            r.report.deviceNo = who.deviceNo;
            r.report.hardwareSerial = who.hardwareSerial;
        }
        prepare();
        return true;
    }

    void prepare()
    {
        timeout = quint64(config.ackTimeoutMs) * kMs;
        // Room for every report that can be waiting: twice the timeout (a
        // repeat waits its own) and a second more, at the whole rate; and,
        // as far as memory allows, for the whole run, so that late answers
        // are measured until its end.
        const double waiting = 2.0 * config.ackTimeoutMs / 1000.0 + config.repeatMs / 1000.0 + 1.0;
        const double runSeconds = config.count ? double(config.count) / config.rate
                                               : double(config.durationMs) / 1000.0;
        const double whole = double(config.warmupMs) / 1000.0 + runSeconds + waiting;
        const quint64 needed = quint64(std::max(1024.0, config.rate * waiting));
        const quint64 wanted = std::min<quint64>(kKeptSlots, quint64(std::max(1024.0, config.rate * whole)));
        // The rings grow as reports come, up to these: memory follows what
        // is in flight and kept, not what the rate could ever need.
        ringCap = std::min<quint64>(nextPow2(std::max(needed, wanted)), kMaxSlots);
        keptCap = nextPow2(wanted);
        ring.assign(size_t(std::min<quint64>(ringCap, kFirstSlots)), Slot());
        ringMask = ring.size() - 1;
        repeatRing.assign(ring.size(), RepeatDue{0, 0});
        if (config.script && !readers.empty()) {
            std::vector<quint64> reports(readers.size(), 0);
            for (const ScriptedReport &sr : *config.script)
                if (sr.reader < reports.size())
                    ++reports[sr.reader];
            mostReports = *std::max_element(reports.begin(), reports.end());
        }
        sizeReaderTables();
        if (config.script) {
            const QVector<ScriptedReport> &script = *config.script;
            nextReadOfCard.assign(size_t(script.size()), kNoRead);
            std::vector<quint32> last;   // of each reader and card, the read seen last
            for (int i = 0; i < script.size(); ++i) {
                if (!isCardReadKind(script.at(i).kind))
                    continue;
                const quint64 key = quint64(script.at(i).reader) << 32 | script.at(i).card;
                const auto it = scriptedCards.constFind(key);
                if (it == scriptedCards.constEnd()) {
                    scriptedCards.insert(key, quint32(cardReads.size()));
                    cardReads.push_back(CardReads{quint32(i), kNoRead});
                    last.push_back(quint32(i));
                } else {
                    nextReadOfCard[last[*it]] = quint32(i);
                    last[*it] = quint32(i);
                }
            }
        }
        // The kinds in their shares, spread out: report n takes kinds[n % 100].
        const int shares[4] = {config.mix.ic, config.mix.id, config.mix.icLeave, config.mix.idLeave};
        int given[4] = {};
        for (int n = 0; n < 100; ++n) {
            int best = 0;
            double most = -1e9;
            for (int k = 0; k < 4; ++k) {
                const double owed = shares[k] * (n + 1) / 100.0 - given[k];
                if (shares[k] > 0 && owed > most) {
                    most = owed;
                    best = k;
                }
            }
            ++given[best];
            kinds[size_t(n)] = kReportKinds[size_t(best)];
        }
        inStorage.assign(size_t(kBatch) * kReceiveBufferSize, 0);
        for (int i = 0; i < kBatch; ++i) {
            inIov[size_t(i)].iov_base = inStorage.data() + size_t(i) * kReceiveBufferSize;
            inIov[size_t(i)].iov_len = kReceiveBufferSize;
            inMsgs[size_t(i)] = {};
            inMsgs[size_t(i)].msg_hdr.msg_iov = &inIov[size_t(i)];
            inMsgs[size_t(i)].msg_hdr.msg_iovlen = 1;
            inMsgs[size_t(i)].msg_hdr.msg_name = &inFrom[size_t(i)];
            outMsgs[size_t(i)] = {};
            outMsgs[size_t(i)].msg_hdr.msg_name = &host;
            outMsgs[size_t(i)].msg_hdr.msg_namelen = sizeof host;
            outMsgs[size_t(i)].msg_hdr.msg_iov = &outIov[size_t(i)];
            outMsgs[size_t(i)].msg_hdr.msg_iovlen = 1;
        }
    }

    // ------------------------------------------------------- schedule

    // The next report's due time, from the one before.
    void advanceSchedule()
    {
        if (config.script) {
            // The capture's own spacing, scaled; or as soon as possible.
            if (nextSeq >= quint64(config.script->size()))
                nextDue = double(endNs);
            else
                nextDue = config.asFastAsPossible ? 0 : double(config.script->at(int(nextSeq)).atNs);
        } else if (!ramp.empty()) {
            // Along the ramp: the nth report when the ramp has n due.
            if (config.arrivals == Arrivals::Poisson)
                arrivalsSoFar += unitGaps(random);
            else
                arrivalsSoFar = double(nextSeq);
            nextDue = rampTimeOf(arrivalsSoFar);
        } else if (config.arrivals == Arrivals::Poisson) {
            nextDue += gaps(random);
        } else {
            nextDue = double(nextSeq) * double(kSecond) / config.rate;
        }

        if (config.count ? measuredOffered >= config.count : nextDue >= double(endNs))
            scheduleDone = true;
    }

    // Each reader's tables of packet numbers and of reads awaiting their
    // reply: room for twice the reports a reader can have held, so that two
    // it holds never share an entry (a replay's readers need not take
    // turns). Made again, with what they hold, when the ring grows.
    void sizeReaderTables()
    {
        double perReader = double(ring.size()) / std::max(1, int(readers.size()));
        if (config.script)
            perReader = double(std::min<quint64>(ring.size(), mostReports));
        const quint32 mask = quint32(std::min<quint64>(65536, nextPow2(quint64(std::max(64.0, perReader * 2)))) - 1);
        if (mask == packetMask && !readers.empty() && !readers.front().inflight.empty())
            return;
        for (Reader &r : readers) {
            std::vector<quint32> awaiting(size_t(mask) + 1, 0);
            if (r.awaitTail - r.awaitHead > mask)
                r.awaitHead = r.awaitTail - mask - 1;
            for (quint64 i = r.awaitHead; i < r.awaitTail; ++i)
                awaiting[i & mask] = r.awaiting[i & awaitMask];
            r.awaiting.swap(awaiting);
            r.inflight.assign(size_t(mask) + 1, 0);
        }
        packetMask = mask;
        awaitMask = mask;
        // The latest report with each packet number, oldest first.
        for (quint64 q = kept; q < nextSeq; ++q) {
            const Slot &s = ring[q & ringMask];
            if ((s.flags & kHeld) && s.reader < readers.size())
                readers[s.reader].inflight[s.packet & packetMask] = quint32(q);
        }
    }

    // Twice the room, each report held moved to its place in it.
    void growRing()
    {
        std::vector<Slot> bigger(ring.size() * 2);
        const quint64 mask = bigger.size() - 1;
        for (quint64 q = kept; q < nextSeq; ++q)
            bigger[q & mask] = ring[q & ringMask];
        ring.swap(bigger);
        ringMask = mask;
        sizeReaderTables();
    }

    void pushRepeat(quint64 at, quint64 seq)
    {
        if (repeatTail - repeatHead >= repeatRing.size()) {
            if (repeatRing.size() < ring.size()) {
                std::vector<RepeatDue> bigger(repeatRing.size() * 2);
                for (quint64 i = repeatHead; i < repeatTail; ++i)
                    bigger[i % bigger.size()] = repeatRing[i % repeatRing.size()];
                repeatRing.swap(bigger);
            } else {
                ++repeatHead;   // the oldest would have been stale by now
            }
        }
        repeatRing[repeatTail++ % repeatRing.size()] = RepeatDue{at, seq};
    }

    // A new report: its slot, its reader, and into that reader's outbox.
    void offer(quint64 now)
    {
        const quint64 seq = nextSeq;
        // More room while there is memory to give: up to keptCap for the
        // reports kept for late answers, beyond it only for those still
        // waiting. Else the oldest is forgotten.
        while (seq - kept >= ring.size()) {
            if (ring.size() < ringCap && (ring.size() < keptCap || kept == oldest))
                growRing();
            else
                forgetOldest(now);
        }
        Slot &s = ring[seq & ringMask];
        const ScriptedReport *scripted = config.script ? &config.script->at(int(seq)) : nullptr;
        const quint32 readerIndex = scripted ? scripted->reader : quint32(seq % readers.size());
        Reader &r = readers[readerIndex];
        s = Slot();
        s.due = config.asFastAsPossible ? now : t0 + quint64(nextDue);
        s.card = quint32(seq + 1);
        s.reader = readerIndex;
        s.packet = ++r.packet;
        s.kind = scripted ? scripted->kind : kinds[size_t(seq % 100)];
        s.flags = kLive | kHeld;
        if (quint64(nextDue) < warmupNs) {
            s.flags |= kWarmup;
        } else {
            ++measuredOffered;
            ++secondOffers;
        }
        // A share of the reports is sent again after the repeat interval, as
        // a reader does when their acknowledgement was lost.
        if (!scripted && quint64(seq * 7919 + 13) % 100 < quint64(config.mix.repeat))
            s.flags |= kLostAck;
        r.inflight[s.packet & packetMask] = quint32(seq);
        ++r.offered;
        r.outbox.push_back(seq);
        ++nextSeq;
        advanceSchedule();
        if (scheduleDone)
            measuredEnd = std::max(now, s.due);
    }

    // The slot of a report still held: its reader and packet number agree.
    Slot *held(quint64 seq)
    {
        if (seq < kept || seq >= nextSeq)
            return nullptr;
        Slot &s = ring[seq & ringMask];
        return (s.flags & kHeld) && s.card == quint32(seq + 1) ? &s : nullptr;
    }

    // The sequence number that the low 32 bits stand for: the latest one
    // offered with them. False for one not offered yet.
    bool sequenceOf(quint32 low, quint64 *seq) const
    {
        quint64 s = (nextSeq & ~quint64(0xFFFFFFFFu)) | low;
        if (s >= nextSeq) {
            if (s < (quint64(1) << 32))
                return false;
            s -= quint64(1) << 32;
        }
        *seq = s;
        return true;
    }

    void broke(int rule)
    {
        ++figures.violations[size_t(rule)];
        ++second.violations[size_t(rule)];
    }

    // ---------------------------------------------------------- sending

    void flush(quint64 now)
    {
        for (quint32 ri = 0; ri < readers.size(); ++ri) {
            Reader &r = readers[ri];
            size_t at = 0;
            while (at < r.outbox.size()) {
                const int n = int(std::min<size_t>(kBatch, r.outbox.size() - at));
                for (int i = 0; i < n; ++i) {
                    const Slot &s = ring[r.outbox[at + size_t(i)] & ringMask];
                    r.report.kind = s.kind;
                    r.report.packet = s.packet;
                    r.report.cardNumber = config.script ? config.script->at(int(r.outbox[at + size_t(i)])).card : s.card;
                    char *buffer = outStorage.data() + size_t(i) * kReportRoom;
                    outIov[size_t(i)].iov_base = buffer;
                    outIov[size_t(i)].iov_len = size_t(encodeInto(r.report, buffer));
                }
                int done = 0;
                int retries = 0;
                while (done < n) {
                    const int sent = ::sendmmsg(r.fd, outMsgs.data() + done, unsigned(n - done), 0);
                    if (sent > 0) {
                        done += sent;
                        continue;
                    }
                    // An ICMP error that came back for an earlier datagram is
                    // reported by the next send, which then did not go.
                    if (sent < 0 && (errno == EINTR || (isIcmpErrno(errno) && ++retries <= 8))) {
                        drainErrors(r);
                        continue;
                    }
                    break;
                }
                for (int i = 0; i < n; ++i) {
                    const quint64 seq = r.outbox[at + size_t(i)];
                    Slot &s = ring[seq & ringMask];
                    if (i >= done) {
                        ++figures.unsent;
                        ++second.unsent;
                        continue;
                    }
                    if (tap)
                        tap->datagram(DatagramTap::Sent, r.fd, static_cast<const char *>(outIov[size_t(i)].iov_base),
                                      int(outIov[size_t(i)].iov_len), host);
                    sentOne(r, seq, s, now);
                }
                at += size_t(n);
            }
            r.outbox.clear();
        }
    }

    void sentOne(Reader &r, quint64 seq, Slot &s, quint64 now)
    {
        const bool warmup = s.flags & kWarmup;
        if (s.sends == 0) {
            if (warmup) {
                ++figures.warmupSent;
            } else {
                ++figures.sent;
                ++second.sent;
                const quint64 lagUs = (now > s.due ? now - s.due : 0) / 1000;
                figures.lag.record(lagUs);
                secondLag.record(lagUs);
                if (isCardReadKind(s.kind))
                    ++figures.cardReads;
                ++figures.sentKinds[size_t(reportKindIndex(s.kind))];
            }
            if (isCardReadKind(s.kind)) {
                if (r.awaitTail - r.awaitHead > awaitMask)
                    ++r.awaitHead;   // the oldest has had its time
                r.awaiting[r.awaitTail++ & awaitMask] = quint32(seq);
            }
            pushRepeat(now + quint64(config.repeatMs) * kMs, seq);
        } else if (!warmup) {
            ++figures.repeats;
            ++second.repeats;
        }
        if (s.sends < 255)
            ++s.sends;
        s.lastSent = now;
    }

    // Acknowledgements a reader still waits for, as a reader counts them: one
    // more for a report whose first it takes as lost.
    static int acksWanted(const Slot &s) { return (s.flags & kLostAck) ? 2 : 1; }

    // Reports still waiting for their acknowledgement after --repeat-ms go
    // again, until their acknowledgement times out.
    void repeatDue(quint64 now)
    {
        while (repeatHead < repeatTail) {
            const RepeatDue d = repeatRing[repeatHead % repeatRing.size()];
            if (d.at > now && !stopping)
                break;
            ++repeatHead;
            if (stopping)
                continue;   // nothing more is sent
            Slot *s = held(d.seq);
            if (!s || !(s->flags & kLive) || (s->flags & kWrongAck) || now >= s->due + timeout)
                continue;
            if (config.maxRepeats > 0 && s->sends > config.maxRepeats)
                continue;
            if (s->acks >= acksWanted(*s))
                continue;
            readers[s->reader].outbox.push_back(d.seq);
            pushRepeat(now + quint64(config.repeatMs) * kMs, d.seq);
        }
    }

    // ------------------------------------------------------ judgement

    // Nothing more is awaited for it: every send acknowledged as a reader
    // wants, and the display reply when one is due.
    bool complete(const Slot &s) const
    {
        if (s.sends == 0)
            return false;
        const bool ackDone = (s.flags & kWrongAck) || (s.acks >= s.sends && s.acks >= acksWanted(s));
        const bool replyDone = !isCardReadKind(s.kind) || !config.expectReply || (s.flags & (kReplied | kReplyWrong));
        return ackDone && replyDone;
    }

    // The rules, once its time is up (or it is complete).
    void judge(Slot &s)
    {
        s.flags &= quint16(~kLive);
        if ((s.flags & kWarmup) || s.sends == 0)
            return;   // left out; or never sent, counted as unsent
        if (!(s.flags & (kAckedInTime | kWrongAck)))
            broke(LoadRule::AckMissing);
        if (s.sends >= 2 && s.acks >= 1 && s.acks < s.sends)
            broke(LoadRule::RepeatNotAcked);
        if (isCardReadKind(s.kind) && config.expectReply && (s.flags & kAckedInTime)
            && !(s.flags & (kRepliedInTime | kReplyWrong)))
            broke(LoadRule::ReplyMissing);
    }

    // Its answers are no longer waited for: what never came counts as
    // unanswered, above what it was waited for.
    void forget(Slot &s, quint64 now)
    {
        // What it is still owed may come late, too old to tell apart.
        if (s.sends > s.acks && s.reader < readers.size())
            readers[s.reader].ackDebt += quint64(s.sends - s.acks);
        if (!(s.flags & (kWarmup | kCut)) && s.sends > 0) {
            const quint64 waitedUs = (now > s.due ? now - s.due : 0) / 1000;
            if (!(s.flags & (kAcked | kWrongAck)))
                figures.ackLatency.recordUnanswered(waitedUs);
            if (isCardReadKind(s.kind) && config.expectReply && !(s.flags & (kReplied | kReplyWrong)))
                figures.replyLatency.recordUnanswered(waitedUs);
        }
        s.flags = 0;
    }

    void forgetOldest(quint64 now)
    {
        Slot &s = ring[kept & ringMask];
        if (kept == oldest) {
            // Still waiting, and no room: judged early, and the run is no
            // longer a fair test.
            judge(s);
            ++oldest;
            ++overflow;
        }
        forget(s, now);
        ++kept;
    }

    // Every report whose answers have had their time, or have all come, is
    // judged, oldest first.
    void expire(quint64 now)
    {
        while (oldest < nextSeq) {
            Slot &s = ring[oldest & ringMask];
            const quint64 at = std::max(s.due, s.lastSent) + timeout;
            if (now < at && !complete(s))
                break;
            judge(s);
            ++oldest;
        }
    }

    // --------------------------------------------------------- answers

    void ack(Reader &r, quint64 seq, Slot &s, quint64 now)
    {
        if (s.acks < 255)
            ++s.acks;
        if (s.flags & kAcked)
            return;
        s.flags |= kAcked;
        if (isCardReadKind(s.kind))
            r.lastAckedRead = seq;
        if (s.flags & kWarmup)
            return;
        const quint64 latency = now > s.due ? now - s.due : 0;
        figures.ackLatency.answered.record(latency / 1000);
        secondAcks.record(latency / 1000);
        if (latency <= timeout) {
            s.flags |= kAckedInTime;
            ++figures.acked;
            ++second.acked;
        } else {
            ++figures.ackedLate;
            ++figures.late;
            ++second.late;
        }
    }

    // A datagram that echoes this reader's own header: an acknowledgement,
    // right or wrong. False when it is none (another kind that only looks so).
    bool echoOfOwn(Reader &r, quint32 readerIndex, const EchoedHeader &h, quint64 now)
    {
        quint64 seq = 0;
        Slot *s = sequenceOf(r.inflight[h.packet & packetMask], &seq) ? held(seq) : nullptr;
        if (s && s->reader == readerIndex && s->packet == h.packet) {
            if (h.kind != Kind::Ack) {
                if (!(s->flags & kWarmup))
                    broke(LoadRule::AckBytes);
                s->flags |= kWrongAck;
                return true;
            }
            // Every send acknowledged already: this one acknowledges a send
            // that never happened, unless the number's use before (numbers
            // come round again after 65,536 reports) is still owed one.
            if (s->acks >= s->sends) {
                quint64 before = 0;
                if (Slot *older = owedEarlierUse(readerIndex, seq, h.packet, &before))
                    ack(r, before, *older, now);
                else if (r.offered > 65536 && r.ackDebt > 0)
                    tooOldToTell(r);
                else if (!(s->flags & kWarmup))
                    broke(LoadRule::AckUnsent);
                return true;
            }
            ack(r, seq, *s, now);
            return true;
        }
        if (h.kind != Kind::Ack)
            return false;
        // A packet number this reader never used: the acknowledgement of
        // nothing. One it used long ago: too old to tell, as long as one of
        // its sends no longer held is owed an acknowledgement; when none
        // is, the acknowledgement of nothing again.
        const bool neverUsed = r.offered < 65536 && (h.packet == 0 || h.packet > r.packet);
        if (neverUsed || r.ackDebt == 0)
            broke(LoadRule::AckUnsent);
        else
            tooOldToTell(r);
        return true;
    }

    void tooOldToTell(Reader &r)
    {
        --r.ackDebt;
        ++figures.forgotten;
        ++figures.late;
        ++second.late;
    }

    // A report this reader sent before `seq` with the same packet number,
    // still held and owed an acknowledgement: the readers take their
    // turns, so each use is 65,536 turns before the next. None for a
    // replay, whose readers keep no turns.
    Slot *owedEarlierUse(quint32 readerIndex, quint64 seq, quint16 packet, quint64 *before)
    {
        const quint64 back = quint64(65536) * readers.size();
        if (config.script)
            return nullptr;
        for (quint64 at = seq; at >= back && at - back >= kept; at -= back) {
            Slot *s = held(at - back);
            if (s && s->reader == readerIndex && s->packet == packet && s->acks < s->sends) {
                *before = at - back;
                return s;
            }
        }
        return nullptr;
    }

    // A card read of this reader still waiting for its reply.
    Slot *awaitingReply(quint64 seq, quint32 readerIndex)
    {
        Slot *s = held(seq);
        return s && s->reader == readerIndex && isCardReadKind(s->kind) && s->sends > 0
                       && !(s->flags & (kReplied | kReplyWrong))
                   ? s
                   : nullptr;
    }

    // The card read a reply that names another card answers: the one
    // acknowledged last (a server replies right after it acknowledges),
    // else the oldest still waiting.
    Slot *replyTarget(Reader &r, quint32 readerIndex)
    {
        if (r.lastAckedRead != kNone)
            if (Slot *s = awaitingReply(r.lastAckedRead, readerIndex))
                return s;
        for (; r.awaitHead < r.awaitTail; ++r.awaitHead) {
            quint64 seq = 0;
            if (!sequenceOf(r.awaiting[r.awaitHead & awaitMask], &seq))
                continue;
            if (Slot *s = awaitingReply(seq, readerIndex))
                return s;
        }
        return nullptr;
    }

    // A display reply is matched to the card read it answers: this reader's,
    // naming its card, one reply for each time it was sent.
    // A replayed card read of this reader that names `card`: the oldest
    // still waiting for its reply, else the last one answered; its sequence
    // number in *seq. Each read of the card is passed once, whatever the
    // number of replies.
    bool scriptedRead(quint32 readerIndex, quint32 card, quint64 *seq)
    {
        const auto key = scriptedCards.constFind(quint64(readerIndex) << 32 | card);
        if (key == scriptedCards.constEnd())
            return false;
        CardReads &c = cardReads[size_t(*key)];
        while (c.waiting != kNoRead && c.waiting < nextSeq) {
            const Slot *s = held(c.waiting);
            if (s && s->sends > 0 && !(s->flags & (kReplied | kReplyWrong))) {
                *seq = c.waiting;
                return true;
            }
            if (s && s->sends > 0)
                c.answered = c.waiting;   // the reply to a repeat may name it again
            c.waiting = nextReadOfCard[size_t(c.waiting)];
        }
        if (c.answered == kNoRead)
            return false;
        *seq = c.answered;
        return true;
    }

    // A display reply that names another card than the read it answers.
    void wrongReply(Slot *target)
    {
        if (target) {
            target->flags |= kReplyWrong;
            if (target->flags & kWarmup)
                return;
        }
        broke(LoadRule::ReplyCard);
    }

    // A later card read of this reader than `seq`, acknowledged and still
    // waiting for its reply.
    Slot *laterReadWaiting(Reader &r, quint32 readerIndex, quint64 seq)
    {
        return r.lastAckedRead != kNone && r.lastAckedRead > seq ? awaitingReply(r.lastAckedRead, readerIndex) : nullptr;
    }

    void reply(Reader &r, quint32 readerIndex, quint32 card, quint64 now)
    {
        quint64 seq = 0;
        const bool offered = config.script ? scriptedRead(readerIndex, card, &seq) : sequenceOf(card - 1, &seq);
        Slot *s = offered ? held(seq) : nullptr;
        if (s && (s->reader != readerIndex || !isCardReadKind(s->kind)))
            s = nullptr;
        if (s && !(s->flags & (kReplied | kReplyWrong))) {
            // A reader cannot tell which read a reply answers: it shows it.
            // Once a later read was acknowledged, what the display shows
            // next is taken as that read's, and a card of an earlier read
            // there is the wrong card in front of its holder (a display one
            // read behind). The earlier read still waits for its own.
            if (Slot *later = laterReadWaiting(r, readerIndex, seq)) {
                wrongReply(later);
                return;
            }
            s->flags |= kReplied;
            s->replies = 1;
            if (s->flags & kWarmup)
                return;
            const quint64 latency = now > s->due ? now - s->due : 0;
            figures.replyLatency.answered.record(latency / 1000);
            if (latency <= timeout) {
                s->flags |= kRepliedInTime;
                ++figures.replies;
                ++second.replies;
            } else {
                ++figures.repliesLate;
                ++figures.late;
                ++second.late;
            }
            return;
        }
        // The answer to a repeat that the server took for a new report.
        if (s && (s->flags & kReplied) && s->replies < s->sends) {
            ++s->replies;
            return;
        }
        // Naming one of this reader's reports too old to tell apart.
        if (!s && offered && seq < kept && !config.script && seq % readers.size() == readerIndex) {
            ++figures.forgotten;
            ++figures.late;
            ++second.late;
            return;
        }
        // It names another card than the one it answers.
        wrongReply(replyTarget(r, readerIndex));
    }

    void classify(quint32 readerIndex, const char *data, int size, const sockaddr_in &from, quint64 now)
    {
        Reader &r = readers[readerIndex];
        // A reader may take only what comes from where it sends.
        if (from.sin_addr.s_addr != host.sin_addr.s_addr || from.sin_port != host.sin_port) {
            ++figures.otherSource;
            if (!config.acceptAnySource)
                broke(LoadRule::AnswerSource);
        }
        if (const std::optional<EchoedHeader> h = readEchoedHeader(data, size)) {
            if (h->address == r.report.address && h->deviceNo == r.report.deviceNo) {
                if (echoOfOwn(r, readerIndex, *h, now))
                    return;
            } else if (h->kind == Kind::Ack) {
                broke(LoadRule::AckUnsent);   // another reader's header, or none
                return;
            }
        }
        if (const std::optional<AutoReply> a = readAutoReply(data, size)) {
            // Addressed to another device number: whatever card it names,
            // it is no reply to this reader's read.
            if (a->deviceNo != r.report.deviceNo)
                wrongReply(replyTarget(r, readerIndex));
            else
                reply(r, readerIndex, a->cardNumber, now);
            return;
        }
        // Any other command: the reader does what a reader does with it.
        const QByteArray datagram(data, size);
        const DecodedFrame f = decodeFrame(datagram);
        if (f.ok() && f.kind->direction == KindInfo::Command) {
            ++figures.commands;
            if (!r.sim) {
                SimOptions o = config.readerOptions;
                o.host = config.host;
                r.sim = std::make_unique<SimReader>(config.readers.at(int(readerIndex)), o, nullptr);
            }
            const Destination source = Peer::of(from).destination();
            const SimEffects fx = r.sim->handleDatagram(datagram, source, false);
            for (const Outgoing &out : fx.sends)
                sendDatagram(r.fd, out.data, out.to);
            return;
        }
        broke(LoadRule::Stray);
    }

    void countIcmp(quint8 type, quint8 code)
    {
        // Destination unreachable, by its code.
        quint64 IcmpCounts::*which = &IcmpCounts::other;
        if (type == 3)
            which = code == 3                           ? &IcmpCounts::portUnreachable
                    : code == 1                         ? &IcmpCounts::hostUnreachable
                    : code == 0                         ? &IcmpCounts::netUnreachable
                    : code == 9 || code == 10 || code == 13 ? &IcmpCounts::prohibited
                                                        : &IcmpCounts::other;
        ++(figures.icmp.*which);
        ++(second.icmp.*which);
    }

    // The socket's queue of errors: one entry for every ICMP message that
    // came back for a datagram it sent.
    void drainErrors(Reader &r)
    {
        for (int i = 0; i < 4096; ++i) {
            char payload[64];
            alignas(cmsghdr) char control[256];
            sockaddr_in to{};
            iovec iov{payload, sizeof payload};
            msghdr m{};
            m.msg_name = &to;
            m.msg_namelen = sizeof to;
            m.msg_iov = &iov;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            if (::recvmsg(r.fd, &m, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
                return;
            for (cmsghdr *c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
                if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
                    continue;
                sock_extended_err e;
                std::memcpy(&e, CMSG_DATA(c), sizeof e);
                if (e.ee_origin == SO_EE_ORIGIN_ICMP)
                    countIcmp(e.ee_type, e.ee_code);
            }
        }
    }

    void receive(quint32 readerIndex, quint32 events, quint64 now)
    {
        Reader &r = readers[readerIndex];
        if (events & EPOLLERR)
            drainErrors(r);
        int retries = 0;
        for (int rounds = 0; rounds < 16; ++rounds) {
            for (int i = 0; i < kBatch; ++i)
                inMsgs[size_t(i)].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            const int n = ::recvmmsg(r.fd, inMsgs.data(), kBatch, MSG_DONTWAIT, nullptr);
            if (n < 0 && isIcmpErrno(errno) && ++retries <= 8) {
                drainErrors(r);   // the error was the socket's, not a datagram's
                continue;
            }
            if (n <= 0)
                return;
            for (int i = 0; i < n; ++i) {
                const char *data = static_cast<const char *>(inIov[size_t(i)].iov_base);
                const int size = int(std::min<unsigned>(inMsgs[size_t(i)].msg_len, unsigned(kReceiveBufferSize)));
                if (tap)
                    tapReceived(r.fd, data, size, inFrom[size_t(i)]);
                classify(readerIndex, data, size, inFrom[size_t(i)], now);
            }
            if (n < kBatch)
                return;
        }
    }

    // Waits up to `ns` for answers. To the microsecond where the system
    // allows it: a wait rounded up to the millisecond would send each report
    // up to a millisecond late, and its latency counts from when it was due.
    int waitFor(epoll_event *events, quint64 ns)
    {
        if (fineWaits) {
            const timespec wait{time_t(ns / kSecond), long(ns % kSecond)};
            const int ready = epoll_pwait2(epoll, events, kBatch, &wait, nullptr);
            if (ready >= 0 || errno != ENOSYS)
                return ready;
            fineWaits = false;
        }
        return epoll_wait(epoll, events, kBatch, int((ns + kMs - 1) / kMs));
    }

    // ------------------------------------------------------- reporting

    void closeSecond(quint64 end)
    {
        second.index = series.size() + 1;
        second.warmup = secondStart < t0 + warmupNs;
        second.ackSamples = secondAcks.count();
        second.ackP50 = secondAcks.percentile(0.50);
        second.ackP99 = secondAcks.percentile(0.99);
        second.ackMax = secondAcks.max();
        second.lagP99 = secondLag.percentile(0.99);
        const double from = double(secondStart - t0), to = double(std::min<quint64>(end - t0, endNs));
        second.offered = to > from ? dueBefore(to) - dueBefore(from) : 0;
        // As fast as possible, a report is due when it leaves: the capture's
        // own times say nothing of when.
        if (config.asFastAsPossible)
            second.offered = double(secondOffers);
        secondOffers = 0;
        if (config.count && !config.script)
            second.offered = std::min(second.offered, std::max(0.0, double(config.count) - dueBefore(from)));
        series.append(second);
        second = LoadSecond();
        second.sending = !scheduleDone;
        secondAcks = LatencyHistogram();
        secondLag = LatencyHistogram();
        secondStart = end;
    }

    LoadFigures snapshot(quint64 now) const
    {
        LoadFigures f = figures;
        const quint64 from = t0 + warmupNs;
        const quint64 to = scheduleDone ? measuredEnd : now;
        f.seconds = to > from ? double(to - from) / double(kSecond) : 0;
        f.offeredRate = ramp.empty() && !config.script ? config.rate
                        : f.seconds <= 0                ? 0
                        : config.asFastAsPossible       ? double(measuredOffered) / f.seconds
                                                        : dueBefore(double(to - t0)) / f.seconds;
        f.achievedRate = f.seconds > 0 ? double(f.sent) / f.seconds : 0;
        f.readers = int(readers.size());
        f.host = config.host.text();
        f.generatorBehind = overflow > 0 || unoffered > 0 || f.lag.percentile(0.99) * 1000 > kBehindLag;
        f.series = series;   // shared, not copied
        return f;
    }

    // Waits for the moment the load is to start; false when stopped meanwhile.
    bool waitForStart(const std::function<int()> &stop)
    {
        const qint64 at = config.startAtUtcMs;
        for (;;) {
            if (stop && stop())
                return false;
            const qint64 left = at - QDateTime::currentMSecsSinceEpoch();
            if (left <= 0)
                return true;
            // A step at most 100 ms, then to the moment itself.
            timespec when{};
            clock_gettime(CLOCK_REALTIME, &when);
            const qint64 step = std::min<qint64>(left, 100);
            const qint64 target = left <= 100 ? at : qint64(when.tv_sec) * 1000 + when.tv_nsec / 1000000 + step;
            when.tv_sec = time_t(target / 1000);
            when.tv_nsec = long(target % 1000) * 1000000;
            clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &when, nullptr);
        }
    }

    LoadFigures run(const std::function<void(const LoadFigures &)> &progress, const std::function<int()> &stop)
    {
        // The default timer slack (50 µs) would be added to every wait.
        ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
        tap = datagramTap();
        if (config.startAtUtcMs && !waitForStart(stop)) {
            figures.interrupted = true;
            LoadRunInfo info;
            info.startedUtcMs = info.endedUtcMs = QDateTime::currentMSecsSinceEpoch();
            LoadFigures f = snapshot(t0);
            f.runs = {info};
            return f;
        }
        t0 = nowNs() + kMs;
        startedUtc = QDateTime::currentMSecsSinceEpoch() + 1;
        warmupNs = quint64(config.warmupMs) * kMs;
        endNs = warmupNs + quint64(config.durationMs) * kMs;
        nextDue = 0;
        if (config.script && !config.asFastAsPossible && !config.script->isEmpty())
            nextDue = double(config.script->first().atNs);
        if (!ramp.empty()) {
            arrivalsSoFar = config.arrivals == Arrivals::Poisson ? unitGaps(random) : 0;
            nextDue = rampTimeOf(arrivalsSoFar);
        }
        scheduleDone = config.count == 0 && endNs == 0;
        secondStart = t0;
        quint64 nextProgress = t0 + kSecond;
        std::array<epoll_event, kBatch> events{};
        for (;;) {
            quint64 now = nowNs();
            const int stops = stop ? stop() : 0;
            if (stops >= 2)
                break;   // at once
            if (stops >= 1 && !stopping) {
                // Nothing new; what is out is waited for, but not for long.
                stopping = true;
                figures.interrupted = true;
                if (!scheduleDone)
                    measuredEnd = now;
                scheduleDone = true;
                graceEnd = now + std::min(quint64(config.stopGraceMs) * kMs, timeout);
            }
            // A turn offers at most this many, so that answers are read
            // between. What is due goes first, late as it may be: the lag
            // says how late, and a wake-up a little late near the end is no
            // shortfall.
            for (int n = 0; !scheduleDone && t0 + quint64(nextDue) <= now && n < 4096; ++n)
                offer(now);
            // The load lasts its time: once it is up and more was due than a
            // turn offers, what could not be offered stays unsent, and the
            // generator says it fell behind.
            if (!scheduleDone && !config.count && now >= t0 + endNs) {
                // The next one is due before the end, and those after it.
                unoffered += std::max<quint64>(1, quint64(std::llround(std::max(0.0, dueBefore(double(endNs)) - dueBefore(nextDue)))));
                scheduleDone = true;
                measuredEnd = t0 + endNs;
            }
            repeatDue(now);
            flush(now);
            now = nowNs();
            expire(now);
            if (scheduleDone && oldest >= nextSeq)
                break;
            if (stopping && now >= graceEnd)
                break;
            while (now >= nextProgress) {
                closeSecond(nextProgress);
                if (progress)
                    progress(snapshot(now));
                nextProgress += kSecond;
            }

            // Sleep until an answer comes or the schedule wants something.
            quint64 next = nextProgress;
            if (!scheduleDone)
                next = std::min(next, t0 + quint64(nextDue));
            if (repeatHead < repeatTail)
                next = std::min(next, repeatRing[repeatHead % repeatRing.size()].at);
            if (oldest < nextSeq) {
                const Slot &s = ring[oldest & ringMask];
                next = std::min(next, std::max(s.due, s.lastSent) + timeout);
            }
            if (stopping)
                next = std::min(next, graceEnd);
            const int ready = waitFor(events.data(), next <= now ? 0 : std::min<quint64>(next - now, 100 * kMs));
            now = nowNs();
            for (int i = 0; i < ready; ++i)
                receive(events[size_t(i)].data.u32, events[size_t(i)].events, now);
        }
        return finish(nowNs(), stop ? stop() : 0);
    }

    LoadFigures finish(quint64 now, int stops)
    {
        if (stops && !stopping) {
            figures.interrupted = true;
            if (!scheduleDone)
                measuredEnd = now;
            scheduleDone = true;
        }
        if (now > secondStart)
            closeSecond(now);
        // Reports whose time was not up when a stop ended the run are left
        // out of the rules and the latencies: they were not given their chance.
        while (oldest < nextSeq) {
            Slot &s = ring[oldest & ringMask];
            if (now < std::max(s.due, s.lastSent) + timeout && !complete(s)) {
                if (!(s.flags & kWarmup) && s.sends > 0)
                    ++figures.cutShort;
                s.flags |= kCut;
                s.flags &= quint16(~kLive);
            } else {
                judge(s);
            }
            ++oldest;
        }
        while (kept < nextSeq) {
            forget(ring[kept & ringMask], now);
            ++kept;
        }
        LoadFigures f = snapshot(now);
        LoadRunInfo info;
        info.startedUtcMs = startedUtc;
        info.endedUtcMs = QDateTime::currentMSecsSinceEpoch();
        f.runs = {info};
        return f;
    }
};

LoadGenerator::LoadGenerator(const LoadConfig &config) : m_engine(std::make_unique<Engine>(config))
{
}

LoadGenerator::~LoadGenerator() = default;

bool LoadGenerator::open(QString *error)
{
    return m_engine->open(error);
}

LoadFigures LoadGenerator::run(const std::function<void(const LoadFigures &)> &progress,
                               const std::function<int()> &stop)
{
    return m_engine->run(progress, stop);
}
