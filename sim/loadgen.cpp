#include "sim/loadgen.h"

#include "net/udpendpoint.h"
#include "protocol/cardreports.h"
#include "protocol/codec.h"
#include "sim/simreader.h"
#include "sim/words.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

// ------------------------------------------------------------------- mix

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

// ----------------------------------------------------------------- rules

namespace LoadRule {

const char *name(int rule)
{
    static const char *const names[kCount] = {"ack-missing", "ack-bytes", "repeat-not-acked",
                                              "reply-missing", "reply-card", "stray"};
    return rule >= 0 && rule < kCount ? names[rule] : "";
}

QString explanation(int rule)
{
    switch (rule) {
    case AckMissing: return Sim::tr("a report not acknowledged within the acknowledgement timeout");
    case AckBytes: return Sim::tr("an acknowledgement that is not 69 and bytes 1 to 8 of the report it answers");
    case RepeatNotAcked: return Sim::tr("a repeated report (the same header again) not acknowledged again");
    case ReplyMissing: return Sim::tr("a card read acknowledged but not answered on the reader's display");
    case ReplyCard: return Sim::tr("a display reply whose card number is not that of the report");
    case Stray: return Sim::tr("a datagram from the server that answers nothing that was sent");
    default: return QString();
    }
}

} // namespace LoadRule

// -------------------------------------------------------------- figures

bool LoadFigures::pass() const
{
    for (quint64 v : violations)
        if (v)
            return false;
    return !generatorBehind && unsent == 0 && sent > 0;
}

Phrase LoadFigures::verdictWhy() const
{
    if (generatorBehind)
        return Sim::both("the generator could not keep its own schedule: the figures say more about this "
                         "machine than about the server (offer less, or spread the readers over more machines)");
    QStringList broken;
    for (int r = 0; r < LoadRule::kCount; ++r)
        if (violations[size_t(r)])
            broken << QStringLiteral("%1 (%2)").arg(QLatin1String(LoadRule::name(r))).arg(violations[size_t(r)]);
    QVector<Phrase> why;
    if (!broken.isEmpty())
        why << Sim::both("the server broke %1").arg(broken.join(QStringLiteral(", ")));
    // On one machine the kernel charges a datagram to its sender until the
    // receiver reads it, so full send buffers here mostly mean a server that
    // reads too slowly.
    if (unsent)
        why << Sim::both("%1 datagram(s) could not be sent: the readers' sockets would not take them (a server "
                         "on this machine that reads too slowly holds their buffers; otherwise this machine's "
                         "network is full)")
                   .arg(unsent);
    if (why.isEmpty() && sent == 0)
        return Sim::both("no report was sent");
    Phrase joined;
    for (const Phrase &p : why)
        joined = joined.isEmpty() ? p : joined + Phrase(QStringLiteral("; ")) + p;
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
    replies += o.replies;
    cardReads += o.cardReads;
    commands += o.commands;
    late += o.late;
    unsent += o.unsent;
    for (size_t i = 0; i < violations.size(); ++i)
        violations[i] += o.violations[i];
    ackLatency.merge(o.ackLatency);
    replyLatency.merge(o.replyLatency);
    lag.merge(o.lag);
    generatorBehind = generatorBehind || o.generatorBehind;
    interrupted = interrupted || o.interrupted;
}

// --------------------------------------------------------------- engine

namespace {

constexpr int kBatch = 64;               // datagrams a system call, each way
constexpr int kReportRoom = 64;          // bytes a report takes at most here
constexpr quint64 kSecond = 1000000000ull;
constexpr quint64 kMs = 1000000ull;
// Lag beyond this and the schedule is no longer the server's to answer for.
constexpr quint64 kBehindLag = 10 * kMs;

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

enum SlotFlag : quint8 {
    kLive = 1,
    kAckedInTime = 2,
    kReplied = 4,
    kWrongAck = 8,
};

// One report from its offer to its judgement; the ring of them is the
// schedule's memory, taken once.
struct Slot
{
    quint64 due = 0;        // ns
    quint64 lastSent = 0;   // ns; 0 before its first send
    quint32 card = 0;       // its sequence number + 1: distinct for every report
    quint32 reader = 0;
    quint16 packet = 0;
    quint8 kind = 0;
    quint8 sends = 0;
    quint8 acks = 0;        // correct acknowledgements, whenever they came
    quint8 flags = 0;
};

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
    std::vector<quint32> inflight;     // packet number (masked) -> sequence number (low 32 bits)
    std::vector<quint64> outbox;       // sequence numbers to send this turn
    std::unique_ptr<SimReader> sim;    // answers the server's other commands, made when one comes
};

bool isCardRead(quint8 kind)
{
    return kind == Kind::IcCard || kind == Kind::IdCard;
}

} // namespace

struct LoadGenerator::Engine
{
    LoadConfig config;
    std::vector<Reader> readers;
    sockaddr_in host = {};
    int epoll = -1;

    std::vector<Slot> ring;
    quint64 ringMask = 0;
    quint32 packetMask = 0;
    std::vector<RepeatDue> repeatRing;
    quint64 repeatHead = 0, repeatTail = 0;
    std::array<quint8, 100> kinds{};

    quint64 t0 = 0;
    quint64 nextSeq = 0;    // the next report to offer
    quint64 oldest = 0;     // the oldest report not yet judged
    quint64 overflow = 0;   // reports judged early for want of room
    quint64 unoffered = 0;  // reports still due when the time was up
    bool fineWaits = true;  // epoll_pwait2 is there (Linux 5.11 and later)
    LoadFigures figures;

    // Receive buffers, taken once.
    std::vector<char> inStorage;
    std::array<iovec, kBatch> inIov{};
    std::array<mmsghdr, kBatch> inMsgs{};
    std::array<char, kBatch * kReportRoom> outStorage{};
    std::array<iovec, kBatch> outIov{};
    std::array<mmsghdr, kBatch> outMsgs{};

    explicit Engine(const LoadConfig &c) : config(c) {}

    ~Engine()
    {
        for (Reader &r : readers)
            closeSocket(r.fd);
        if (epoll >= 0)
            ::close(epoll);
    }

    bool open(QString *error)
    {
        if (!toSockaddr(config.host.address, config.host.port, &host)) {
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
            r.at = config.readers.at(i);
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
            epoll_event ev = {};
            ev.events = EPOLLIN;
            ev.data.u32 = quint32(i);
            epoll_ctl(epoll, EPOLL_CTL_ADD, r.fd, &ev);
            const Ipv4 ip = *Ipv4::parse(r.at.address);
            r.report.address = ip;
            r.report.deviceNo = ip.b[3];
            r.report.hardwareSerial = QByteArray::fromHex("4843") + ip.bytes() + uint16Bytes(quint16(r.at.port));
        }
        prepare();
        return true;
    }

    void prepare()
    {
        // Room for every report that can be waiting: twice the timeout (a
        // repeat waits its own) and a second more, at the whole rate.
        const double window = 2.0 * config.ackTimeoutMs / 1000.0 + 1.0;
        const quint64 capacity = nextPow2(quint64(std::max(1024.0, config.rate * window)));
        ring.assign(size_t(std::min<quint64>(capacity, quint64(1) << 23)), Slot());
        ringMask = ring.size() - 1;
        repeatRing.assign(ring.size() * 2, RepeatDue{0, 0});
        const double perReader = config.rate / std::max(1, int(readers.size())) * window;
        packetMask = quint32(std::min<quint64>(65536, nextPow2(quint64(std::max(64.0, perReader * 2)))) - 1);
        for (Reader &r : readers)
            r.inflight.assign(size_t(packetMask) + 1, 0);
        // The kinds in their shares, spread out: report n takes kinds[n % 100].
        const int shares[4] = {config.mix.ic, config.mix.id, config.mix.icLeave, config.mix.idLeave};
        const quint8 codes[4] = {Kind::IcCard, Kind::IdCard, Kind::IcCardLeave, Kind::IdCardLeave};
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
            kinds[size_t(n)] = codes[best];
        }
        inStorage.assign(size_t(kBatch) * kReceiveBufferSize, 0);
        for (int i = 0; i < kBatch; ++i) {
            inIov[size_t(i)].iov_base = inStorage.data() + size_t(i) * kReceiveBufferSize;
            inIov[size_t(i)].iov_len = kReceiveBufferSize;
            inMsgs[size_t(i)] = {};
            inMsgs[size_t(i)].msg_hdr.msg_iov = &inIov[size_t(i)];
            inMsgs[size_t(i)].msg_hdr.msg_iovlen = 1;
            outMsgs[size_t(i)] = {};
            outMsgs[size_t(i)].msg_hdr.msg_name = &host;
            outMsgs[size_t(i)].msg_hdr.msg_namelen = sizeof host;
            outMsgs[size_t(i)].msg_hdr.msg_iov = &outIov[size_t(i)];
            outMsgs[size_t(i)].msg_hdr.msg_iovlen = 1;
        }
    }

    quint64 dueOf(quint64 seq) const { return t0 + quint64(double(seq) * double(kSecond) / config.rate); }

    void pushRepeat(quint64 at, quint64 seq)
    {
        if (repeatTail - repeatHead >= repeatRing.size())
            ++repeatHead;   // the oldest would have been stale by now
        repeatRing[repeatTail++ % repeatRing.size()] = RepeatDue{at, seq};
    }

    // A new report: its slot, its reader, and into that reader's outbox.
    void offer(quint64 seq)
    {
        if (seq - oldest >= ring.size()) {
            // No room: the oldest is judged early, and the run is no longer a fair test.
            judge(ring[oldest & ringMask]);
            ++oldest;
            ++overflow;
        }
        Slot &s = ring[seq & ringMask];
        const quint32 readerIndex = quint32(seq % readers.size());
        Reader &r = readers[readerIndex];
        s = Slot();
        s.due = dueOf(seq);
        s.card = quint32(seq + 1);
        s.reader = readerIndex;
        s.packet = ++r.packet;
        s.kind = kinds[size_t(seq % 100)];
        s.flags = kLive;
        r.inflight[s.packet & packetMask] = quint32(seq);
        r.outbox.push_back(seq);
        // A share of the reports goes twice at once, as after a lost acknowledgement.
        if (quint64(seq * 7919 + 13) % 100 < quint64(config.mix.repeat))
            r.outbox.push_back(seq);
    }

    bool liveSlot(quint64 seq) const
    {
        const Slot &s = ring[seq & ringMask];
        return (s.flags & kLive) && s.card == quint32(seq + 1);
    }

    void flush(quint64 now)
    {
        for (Reader &r : readers) {
            size_t at = 0;
            while (at < r.outbox.size()) {
                const int n = int(std::min<size_t>(kBatch, r.outbox.size() - at));
                for (int i = 0; i < n; ++i) {
                    const Slot &s = ring[r.outbox[at + size_t(i)] & ringMask];
                    r.report.kind = s.kind;
                    r.report.packet = s.packet;
                    r.report.cardNumber = s.card;
                    char *buffer = outStorage.data() + size_t(i) * kReportRoom;
                    outIov[size_t(i)].iov_base = buffer;
                    outIov[size_t(i)].iov_len = size_t(encodeInto(r.report, buffer));
                }
                int done = 0;
                while (done < n) {
                    const int sent = ::sendmmsg(r.fd, outMsgs.data() + done, unsigned(n - done), 0);
                    if (sent <= 0) {
                        if (sent < 0 && errno == EINTR)
                            continue;
                        break;
                    }
                    done += sent;
                }
                for (int i = 0; i < n; ++i) {
                    const quint64 seq = r.outbox[at + size_t(i)];
                    Slot &s = ring[seq & ringMask];
                    if (i >= done) {
                        ++figures.unsent;
                        continue;
                    }
                    if (s.sends == 0) {
                        ++figures.sent;
                        figures.lag.record((now > s.due ? now - s.due : 0) / 1000);
                        pushRepeat(now + quint64(config.repeatMs) * kMs, seq);
                    } else {
                        ++figures.repeats;
                    }
                    if (s.sends < 255)
                        ++s.sends;
                    s.lastSent = now;
                }
                at += size_t(n);
            }
            r.outbox.clear();
        }
    }

    // Reports still waiting for their acknowledgement after --repeat-ms go again.
    void repeatDue(quint64 now)
    {
        const quint64 timeout = quint64(config.ackTimeoutMs) * kMs;
        while (repeatHead < repeatTail) {
            const RepeatDue d = repeatRing[repeatHead % repeatRing.size()];
            if (d.at > now)
                break;
            ++repeatHead;
            if (!liveSlot(d.seq))
                continue;
            const Slot &s = ring[d.seq & ringMask];
            if (s.acks || (s.flags & kWrongAck) || now >= s.due + timeout)
                continue;
            if (config.maxRepeats > 0 && s.sends > config.maxRepeats)
                continue;
            readers[s.reader].outbox.push_back(d.seq);
            pushRepeat(now + quint64(config.repeatMs) * kMs, d.seq);
        }
    }

    void judge(Slot &s)
    {
        if (!(s.flags & kLive))
            return;
        if (!(s.flags & kAckedInTime) && !(s.flags & kWrongAck))
            ++figures.violations[LoadRule::AckMissing];
        if (s.sends >= 2 && s.acks >= 1 && s.acks < s.sends)
            ++figures.violations[LoadRule::RepeatNotAcked];
        if (isCardRead(s.kind)) {
            ++figures.cardReads;
            if (config.expectReply && (s.flags & kAckedInTime) && !(s.flags & kReplied))
                ++figures.violations[LoadRule::ReplyMissing];
        }
        s.flags = 0;
    }

    // Every report whose answers have had their time is judged, oldest first.
    void expire(quint64 now, bool all)
    {
        const quint64 timeout = quint64(config.ackTimeoutMs) * kMs;
        while (oldest < nextSeq) {
            Slot &s = ring[oldest & ringMask];
            const quint64 at = std::max(s.due, s.lastSent) + timeout;
            if (!all && now < at)
                break;
            judge(s);
            ++oldest;
        }
    }

    // The sequence number an echoed packet number stands for, from the low
    // 32 bits its reader kept.
    quint64 sequenceOf(quint32 low) const
    {
        quint64 seq = (nextSeq & ~quint64(0xFFFFFFFFu)) | low;
        if (seq >= nextSeq && seq >= (quint64(1) << 32))
            seq -= quint64(1) << 32;
        return seq;
    }

    void classify(quint32 readerIndex, const char *data, int size, quint64 now)
    {
        Reader &r = readers[readerIndex];
        const quint64 timeout = quint64(config.ackTimeoutMs) * kMs;
        if (const std::optional<EchoedHeader> h = readEchoedHeader(data, size)) {
            if (h->address == r.report.address && h->deviceNo == r.report.deviceNo) {
                const quint64 seq = sequenceOf(r.inflight[h->packet & packetMask]);
                Slot &s = ring[seq & ringMask];
                if (seq < nextSeq && liveSlot(seq) && s.reader == readerIndex && s.packet == h->packet) {
                    if (h->kind != Kind::Ack) {
                        ++figures.violations[LoadRule::AckBytes];
                        s.flags |= kWrongAck;
                        return;
                    }
                    if (s.acks < 255)
                        ++s.acks;
                    if (!(s.flags & kAckedInTime) && now - s.due <= timeout) {
                        s.flags |= kAckedInTime;
                        ++figures.acked;
                        figures.ackLatency.record((now - s.due) / 1000);
                    } else if (!(s.flags & kAckedInTime)) {
                        ++figures.late;
                    }
                    return;
                }
                if (h->kind == Kind::Ack && seq < nextSeq) {
                    ++figures.late;   // its report was judged already
                    return;
                }
            }
            if (h->kind == Kind::Ack) {
                ++figures.violations[LoadRule::AckBytes];   // echoes no report of this reader
                return;
            }
        }
        if (const std::optional<AutoReply> reply = readAutoReply(data, size)) {
            // A card number is its report's sequence number + 1, in 32 bits.
            const quint64 seq = sequenceOf(reply->cardNumber - 1);
            Slot &s = ring[seq & ringMask];
            if (seq < nextSeq && liveSlot(seq) && s.reader == readerIndex && isCardRead(s.kind)) {
                if (!(s.flags & kReplied)) {
                    s.flags |= kReplied;
                    if (now - s.due <= timeout) {
                        ++figures.replies;
                        figures.replyLatency.record((now - s.due) / 1000);
                    } else {
                        ++figures.late;
                    }
                }
                return;
            }
            if (seq < oldest && nextSeq - seq <= ring.size()) {
                ++figures.late;   // its report was judged already
                return;
            }
            ++figures.violations[LoadRule::ReplyCard];
            return;
        }
        // Any other command: the reader does what a reader does with it.
        const QByteArray datagram(data, size);
        const DecodedFrame f = decodeFrame(datagram);
        if (f.ok() && f.kind->direction == KindInfo::Command) {
            ++figures.commands;
            if (!r.sim) {
                ReaderParams p;
                p.address = r.report.address;
                p.port = quint16(r.at.port);
                p.deviceNo = r.report.deviceNo;
                p.hardwareSerial = r.report.hardwareSerial;
                SimOptions o;
                o.host = config.host;
                r.sim = std::make_unique<SimReader>(p, o, nullptr);
            }
            const SimEffects fx = r.sim->handleDatagram(datagram, config.host, false);
            for (const Outgoing &out : fx.sends)
                sendDatagram(r.fd, out.data, out.to);
            return;
        }
        ++figures.violations[LoadRule::Stray];
    }

    void receive(quint32 readerIndex, quint64 now)
    {
        const int fd = readers[readerIndex].fd;
        for (int rounds = 0; rounds < 16; ++rounds) {
            const int n = ::recvmmsg(fd, inMsgs.data(), kBatch, MSG_DONTWAIT, nullptr);
            if (n <= 0)
                return;
            for (int i = 0; i < n; ++i)
                classify(readerIndex, static_cast<const char *>(inIov[size_t(i)].iov_base),
                         int(std::min<unsigned>(inMsgs[size_t(i)].msg_len, unsigned(kReceiveBufferSize))), now);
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
            const timespec timeout{time_t(ns / kSecond), long(ns % kSecond)};
            const int ready = epoll_pwait2(epoll, events, kBatch, &timeout, nullptr);
            if (ready >= 0 || errno != ENOSYS)
                return ready;
            fineWaits = false;
        }
        return epoll_wait(epoll, events, kBatch, int((ns + kMs - 1) / kMs));
    }

    LoadFigures snapshot(quint64 now, quint64 sendingEnd) const
    {
        LoadFigures f = figures;
        f.seconds = double(std::min(now, sendingEnd) - t0) / double(kSecond);
        f.offeredRate = config.rate;
        f.achievedRate = f.seconds > 0 ? double(f.sent) / f.seconds : 0;
        f.readers = int(readers.size());
        f.generatorBehind = overflow > 0 || unoffered > 0
                            || f.lag.percentile(0.99) * 1000 > kBehindLag;
        return f;
    }

    LoadFigures run(const std::function<void(const LoadFigures &)> &progress, const std::function<bool()> &stop)
    {
        // The default timer slack (50 µs) would be added to every wait.
        ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
        t0 = nowNs() + kMs;
        quint64 total = quint64(std::llround(config.rate * double(config.durationMs) / 1000.0));
        quint64 sendingEnd = t0 + quint64(config.durationMs) * kMs;
        quint64 nextProgress = t0 + kSecond;
        std::array<epoll_event, kBatch> events{};
        for (;;) {
            quint64 now = nowNs();
            if (stop && !figures.interrupted && stop()) {
                figures.interrupted = true;
                total = nextSeq;   // nothing new; what is out is still judged
                sendingEnd = std::min(sendingEnd, now);
            }
            if (nextSeq < total && now >= t0) {
                const quint64 due = std::min<quint64>(
                    total, quint64(double(now - t0) * config.rate / double(kSecond)) + 1);
                // A turn takes at most this many, so that answers are read between.
                const quint64 limit = nextSeq + 4096;
                while (nextSeq < due && nextSeq < limit)
                    offer(nextSeq++);
            }
            // The load lasts its time: once it is up, what this turn could not
            // offer stays unsent, and the generator says it fell behind.
            if (now >= sendingEnd && nextSeq < total) {
                unoffered += total - nextSeq;
                total = nextSeq;
            }
            repeatDue(now);
            flush(now);
            now = nowNs();
            expire(now, false);
            if (nextSeq >= total && oldest >= nextSeq)
                break;
            if (progress && now >= nextProgress) {
                progress(snapshot(now, sendingEnd));
                nextProgress += kSecond;
            }

            // Sleep until an answer comes or the schedule wants something.
            quint64 next = nextProgress;
            if (nextSeq < total)
                next = std::min(next, dueOf(nextSeq));
            if (repeatHead < repeatTail)
                next = std::min(next, repeatRing[repeatHead % repeatRing.size()].at);
            if (oldest < nextSeq) {
                const Slot &s = ring[oldest & ringMask];
                next = std::min(next, std::max(s.due, s.lastSent) + quint64(config.ackTimeoutMs) * kMs);
            }
            const int ready = waitFor(events.data(), next <= now ? 0 : std::min<quint64>(next - now, 100 * kMs));
            now = nowNs();
            for (int i = 0; i < ready; ++i)
                receive(events[size_t(i)].data.u32, now);
        }
        return snapshot(nowNs(), sendingEnd);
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
                               const std::function<bool()> &stop)
{
    return m_engine->run(progress, stop);
}
