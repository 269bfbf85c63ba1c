// The soak: the real window, bound to 127.0.0.1:39169, takes a long stream of
// datagrams through the real socket from a peer on 127.0.0.5 (valid reports
// of every kind, repeats, reports cut short, random bytes; testing/reportmix.h),
// while the operator searches now and then (which empties the device table).
// It passes when every datagram reached the window, the listener still
// acknowledges a valid report at the end, and from the end of the warm-up on
// neither the heap in use, nor resident memory (each by its lowest reading
// in the two halves after the warm-up), nor the number of open file
// descriptors grew. Memory is read with nothing in flight and everything
// applied, after the allocator has given its free pages back: a flood leaves
// big batches behind it that are freed but not returned, which would
// otherwise hide a slow leak in the noise.
//
//   scripts/netns.sh build/fuzz/rfidsoak [COUNT]     (default 1000000)
//
// It refuses to run outside an isolated network namespace. The peer keeps at
// most kWindow datagrams in flight (it waits for the acknowledgement of a
// marker report after each run of them), so the socket never has to drop one.
#include "app/application.h"
#include "net/sharedstate.h"
#include "net/udpendpoint.h"
#include "protocol/codec.h"
#include "ui/ui_frame.h"
#include "ui/uifeed.h"
#include "testing/isolation.h"
#include "testing/reportmix.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kWindow = 128;             // datagrams in flight at most
constexpr int kSearchEvery = 10000;      // the operator's search, in datagrams
constexpr int kAckWaitMs = 10000;
// Memory and file descriptors are compared from the end of the warm-up on: the
// first tenth, and at least three searches, by which time Qt has made what it
// makes on first use and the allocator holds as much as a full device table
// needs.
constexpr quint64 kMinWarmUp = 3 * kSearchEvery;
constexpr qint64 kMaxRssGrowthKb = 4 * 1024;
constexpr qint64 kMaxHeapGrowthKb = 1024;

qint64 residentKb()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return qint64(resident) * sysconf(_SC_PAGESIZE) / 1024;
}

int openFds()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

// Waits for exactly `expected` on fd, dropping everything else that arrives.
bool awaitDatagram(int fd, const QByteArray &expected)
{
    QElapsedTimer t;
    t.start();
    char buf[2048];
    while (t.elapsed() < kAckWaitMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int n = receiveDatagram(fd, buf, sizeof buf, nullptr);
        if (n == expected.size() && std::memcmp(buf, expected.constData(), size_t(n)) == 0)
            return true;
    }
    return false;
}

// A C1 from `reader`, card 01020304.
QByteArray cardReport(quint32 reader, quint16 deviceNo, quint16 packet)
{
    CardReport r;
    r.kind = Kind::IcCard;
    r.address = Ipv4::fromValue(reader);
    r.deviceNo = deviceNo;
    r.packet = packet;
    r.cardNumber = CardReport::numberOf(QByteArray::fromHex("01020304"));
    r.hardwareSerial = QByteArray::fromHex("A1B2");
    return encode(r);
}

// A C1 from 127.0.0.99 whose header no other datagram of the run has: the
// serial is its device and packet number.
QByteArray marker(quint32 serial)
{
    return cardReport(0x7F000063, quint16(serial & 0xFFFF), quint16(serial >> 16));
}

// Live heap in all of the allocator's arenas.
qint64 heapInUseKb()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64((m.uordblks + m.hblkhd) / 1024);
}

struct Sample
{
    qint64 rssKb = 0;    // resident, after the allocator gave its free pages back
    qint64 heapKb = 0;   // allocated and not freed
    int fds = 0;
    quint64 at = 0;      // datagrams sent before it was taken
};

// Even read at a quiet moment, the heap differs by a few hundred KB from one
// sample to the next (what the allocator's and Qt's caches hold just then);
// a leak raises the floor under that. So the lowest reading of the second
// half after the warm-up is compared with the lowest of the first half.
struct Floors
{
    qint64 earlyRssKb = 0, lateRssKb = 0;
    qint64 earlyHeapKb = 0, lateHeapKb = 0;
};

Floors floorsAfter(const Sample &warm, const QVector<Sample> &later)
{
    const quint64 middle = warm.at + (later.isEmpty() ? 0 : (later.last().at - warm.at) / 2);
    Floors f{warm.rssKb, std::numeric_limits<qint64>::max(), warm.heapKb, std::numeric_limits<qint64>::max()};
    for (const Sample &s : later) {
        const bool late = s.at > middle;
        qint64 &rss = late ? f.lateRssKb : f.earlyRssKb;
        qint64 &heap = late ? f.lateHeapKb : f.earlyHeapKb;
        rss = qMin(rss, s.rssKb);
        heap = qMin(heap, s.heapKb);
    }
    if (f.lateHeapKb == std::numeric_limits<qint64>::max()) {   // too short a run to have halves
        f.lateRssKb = later.isEmpty() ? warm.rssKb : later.last().rssKb;
        f.lateHeapKb = later.isEmpty() ? warm.heapKb : later.last().heapKb;
    }
    return f;
}

struct Figures
{
    quint64 sent = 0;
    quint64 shapes[ReportMix::kShapes] = {};
    quint64 markersLost = 0;
    Sample start, warm, end;
    QVector<Sample> trace;   // at every tenth
    qint64 peakRssKb = 0;    // before giving pages back
    bool settled = true;
    bool finalAck = false;
    double seconds = 0;
};

} // namespace

int main(int argc, char **argv)
{
    requireIsolatedNetwork("rfidsoak");
    const quint64 count = argc > 1 ? QByteArray(argv[1]).toULongLong() : 1000000;
    if (count == 0) {
        std::fprintf(stderr, "usage: %s [COUNT]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    SharedState state;
    // Every datagram the listener receives, as its tap sees it; it lives
    // longer than the window and its listener.
    // The peer of this process receives through the endpoint too: only the
    // window's socket counts.
    std::atomic<quint64> delivered{0};
    std::atomic<int> windowFd{-1};
    struct ReceivedCount : DatagramTap
    {
        std::atomic<quint64> &n;
        std::atomic<int> &fd;
        ReceivedCount(std::atomic<quint64> &n, std::atomic<int> &fd) : n(n), fd(fd) {}
        void datagram(Direction d, int from, const char *, int, const sockaddr_in &) override
        {
            n += d == Received && from == fd.load(std::memory_order_relaxed);
        }
    } tap(delivered, windowFd);
    setDatagramTap(&tap);
    MainWindow window(state);
    window.start(QStringList{QStringLiteral("127.0.0.1")});
    windowFd = state.s.load();
    const Destination target{QStringLiteral("127.0.0.1"), kReaderPort};
    if (state.listen.loadAcquire() != 1) {
        std::fprintf(stderr, "rfidsoak: the window could not bind %s\n", qPrintable(target.text()));
        return 1;
    }


    Figures f;
    QPushButton *search = window.ui()->PBSearch;

    // Taken on the peer thread with nothing in flight: the operator searches
    // (which empties the device table), the window applies everything sent so
    // far, the allocator gives its free pages back, and then the books are
    // read. A queue or a table that keeps growing, or a leak, shows up here.
    auto quiet = [&] {
        QMetaObject::invokeMethod(search, "click", Qt::BlockingQueuedConnection);
        QElapsedTimer settle;
        settle.start();
        while (delivered < f.sent && settle.elapsed() < kAckWaitMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        f.settled = f.settled && delivered == f.sent;
        // What was received is applied at the window's next frame; until then
        // it sits in the feed, a flood's frame of records (up to a few MB).
        // Apply it now, twice, so that both of the feed's buffers are empty:
        // the books then hold only what stays, the room the feed keeps
        // included, which it took in the first moments of the flood.
        UiFeed *feed = window.ui()->feed;
        QMetaObject::invokeMethod(&app, [feed] { feed->drain(); feed->drain(); },
                                  Qt::BlockingQueuedConnection);
        f.peakRssKb = qMax(f.peakRssKb, residentKb());
        malloc_trim(0);
        return Sample{residentKb(), heapInUseKb(), openFds(), f.sent};
    };

    std::thread peer([&] {
        QElapsedTimer clock;
        clock.start();
        const int fd = openBoundSocket(QStringLiteral("127.0.0.5"), 0).fd;
        f.start = quiet();
        ReportMix mix(20240305);
        quint32 markers = 0;
        const quint64 warmUp = qMin(count / 2, qMax(count / 10, kMinWarmUp));
        const quint64 tenth = qMax<quint64>(count / 10, 1);
        quint64 nextTenth = tenth;
        bool warm = false;
        for (quint64 i = 1; i <= count; ++i) {
            sendDatagram(fd, mix.next(), target);
            ++f.sent;
            if (i % kSearchEvery == 0)
                QMetaObject::invokeMethod(search, "click", Qt::QueuedConnection);
            if (i % kWindow != 0 && i != count)
                continue;
            const QByteArray m = marker(++markers);
            sendDatagram(fd, m, target);
            ++f.sent;
            if (!awaitDatagram(fd, ackFrame(m)))
                ++f.markersLost;
            // Nothing in flight now.
            if (!warm && i >= warmUp) {
                f.warm = quiet();
                warm = true;
            }
            if (i >= nextTenth) {
                f.trace << quiet();
                nextTenth += tenth;
            }
        }
        for (int shape = 0; shape < ReportMix::kShapes; ++shape)
            f.shapes[shape] = mix.count(ReportMix::Shape(shape));

        // A reader that was never heard before still gets its acknowledgement.
        const int reader = openBoundSocket(QStringLiteral("127.0.0.9"), 0).fd;
        const QByteArray report = cardReport(0x7F000009, 9, 9);
        sendDatagram(reader, report, target);
        ++f.sent;
        f.finalAck = awaitDatagram(reader, ackFrame(report));
        closeSocket(reader);
        f.end = quiet();   // the flood's socket still open, as at every sample
        closeSocket(fd);
        f.seconds = double(clock.elapsed()) / 1000.0;
        QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection);
    });
    app.exec();
    peer.join();

    const auto mb = [](qint64 kb) { return double(kb) / 1024.0; };
    QVector<Sample> later;
    for (const Sample &sample : f.trace)
        if (sample.at > f.warm.at)
            later << sample;
    later << f.end;
    const Floors floors = floorsAfter(f.warm, later);
    QStringList rssTrace, heapTrace;
    for (const Sample &sample : f.trace) {
        rssTrace << QString::number(mb(sample.rssKb), 'f', 1);
        heapTrace << QString::number(mb(sample.heapKb), 'f', 1);
    }
    std::printf("rfidsoak: %llu datagrams sent (%llu valid, %llu repeated, %llu cut short, %llu random, "
                "the rest markers) in %.1f s (%.0f/s), %llu reached the listener\n",
                qulonglong(f.sent), qulonglong(f.shapes[ReportMix::Valid]),
                qulonglong(f.shapes[ReportMix::Repeated]), qulonglong(f.shapes[ReportMix::Truncated]),
                qulonglong(f.shapes[ReportMix::Random]), f.seconds, double(f.sent) / f.seconds,
                qulonglong(delivered.load()));
    std::printf("rfidsoak: resident memory %.1f MB at start, %.1f MB after warm-up, %.1f MB at the end "
                "(%+.1f MB); every tenth: %s MB; lowest in the first and second half after warm-up "
                "%.1f and %.1f MB (%+.1f MB); highest before pages were given back %.1f MB\n",
                mb(f.start.rssKb), mb(f.warm.rssKb), mb(f.end.rssKb), mb(f.end.rssKb - f.warm.rssKb),
                qPrintable(rssTrace.join(QLatin1Char(' '))), mb(floors.earlyRssKb), mb(floors.lateRssKb),
                mb(floors.lateRssKb - floors.earlyRssKb), mb(f.peakRssKb));
    std::printf("rfidsoak: heap in use %.1f MB at start, %.1f MB after warm-up, %.1f MB at the end "
                "(%+.1f MB); every tenth: %s MB; lowest in the first and second half after warm-up "
                "%.1f and %.1f MB (%+.1f MB)\n",
                mb(f.start.heapKb), mb(f.warm.heapKb), mb(f.end.heapKb), mb(f.end.heapKb - f.warm.heapKb),
                qPrintable(heapTrace.join(QLatin1Char(' '))), mb(floors.earlyHeapKb), mb(floors.lateHeapKb),
                mb(floors.lateHeapKb - floors.earlyHeapKb));
    std::printf("rfidsoak: file descriptors %d at start, %d after warm-up, %d at the end; "
                "markers unacknowledged %llu; final report acknowledged: %s\n",
                f.start.fds, f.warm.fds, f.end.fds, qulonglong(f.markersLost), f.finalAck ? "yes" : "no");

    QStringList failures;
    if (delivered != f.sent || !f.settled)
        failures << QStringLiteral("datagrams lost before the listener");
    if (f.markersLost)
        failures << QStringLiteral("acknowledgements missing");
    if (!f.finalAck)
        failures << QStringLiteral("no acknowledgement at the end");
    if (f.end.fds != f.warm.fds)
        failures << QStringLiteral("file descriptors changed");
    if (floors.lateRssKb - floors.earlyRssKb > kMaxRssGrowthKb)
        failures << QStringLiteral("resident memory grew");
    if (floors.lateHeapKb - floors.earlyHeapKb > kMaxHeapGrowthKb)
        failures << QStringLiteral("heap grew");
    std::printf("rfidsoak: %s\n", failures.isEmpty() ? "PASS" : qPrintable(QStringLiteral("FAIL: ") + failures.join(QStringLiteral(", "))));
    return failures.isEmpty() ? 0 : 1;
}
