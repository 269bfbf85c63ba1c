// The program under load: the real window and listener, started as start-up
// starts them (bound to 127.0.0.1:39169), on the offscreen platform. Nothing
// here touches the report path; the host only watches:
//
//   - it counts, through the endpoint's datagram tap, the datagrams received
//     and the acknowledgements and automatic replies sent;
//   - a marker datagram (8 bytes, 4D 42 + id) is only shown by the program,
//     after everything received before it; once the batch holding its receive
//     log line has been applied, the host prints "MARK <id> <monotonic ns>",
//     which is how the client times the window's lag behind a flood.
//
// It also counts the allocations of the listener thread and of the GUI
// thread: this program's malloc() and its kin count them and pass each call
// on to the C library's own.
//
// stdin takes "stats" (answered with one STATS line: datagrams, markers, acks,
// replies, other sends, items, batches, largest batch, records pending,
// table rows, the listener's and the GUI thread's allocations), "allocs"
// (one ALLOCS line: the listener's and the GUI thread's allocations and the
// acks, answered at once, without the GUI thread) and "quit".
#include "bench/benchutil.h"

#include "app/application.h"
#include "net/sharedstate.h"
#include "net/udpendpoint.h"
#include "net/records.h"
#include "record/sessionrecording.h"
#include "ui/ui_frame.h"
#include "ui/uifeed.h"

#include <QApplication>
#include <QMetaObject>
#include <QTableWidget>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// ------------------------------------------------- the counting allocator

namespace {

// Which of the program's threads this is: the listener, the GUI thread, or
// another. Constant-initialised, so that malloc() can read it from the start.
enum Role { kOther, kListener, kGui };
thread_local Role t_role = kOther;
std::atomic<long long> g_allocs[3];

inline void counted()
{
    g_allocs[t_role].fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// The sanitizers bring their own allocator; the benchmark is never built with them.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *p);

void *malloc(size_t size)
{
    counted();
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size)
{
    counted();
    return __libc_calloc(count, size);
}
void *realloc(void *p, size_t size)
{
    counted();
    return __libc_realloc(p, size);
}
void *memalign(size_t alignment, size_t size)
{
    counted();
    return __libc_memalign(alignment, size);
}
void *aligned_alloc(size_t alignment, size_t size)
{
    counted();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void **out, size_t alignment, size_t size)
{
    counted();
    void *p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void free(void *p)
{
    __libc_free(p);
}
}
#endif

namespace {

std::mutex outLock;

void say(const std::string &line)
{
    std::lock_guard<std::mutex> lock(outLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct Counts
{
    std::atomic<long long> datagrams{0};
    std::atomic<long long> markers{0};
    std::atomic<long long> acks{0};
    std::atomic<long long> replies{0};
    std::atomic<long long> otherLines{0};
    std::atomic<long long> items{0};
    std::atomic<long long> batches{0};
    std::atomic<long long> largestBatch{0};
};

// Counts, and passes every datagram on to the tap it found (the capture).
// It runs on the program's own path, on every thread that sends or
// receives, and costs the program what the baselines do not pay: it tells
// the answers apart by their first byte and size (the kinds and sizes the
// codec makes), and nothing more.
class CountingTap : public DatagramTap
{
public:
    CountingTap(Counts &counts, DatagramTap *next)
        : m_counts(counts), m_next(next), m_ackSize(bench::ackSize()), m_replySize(bench::replySize())
    {
    }
    DatagramTap *next() const { return m_next; }
    void socketClosed(int fd) override
    {
        if (m_next)
            m_next->socketClosed(fd);
    }
    void datagram(Direction direction, int fd, const char *data, int size, const sockaddr_in &peer) override
    {
        if (m_next)
            m_next->datagram(direction, fd, data, size, peer);
        if (direction == Received) {
            // Only the listener receives: its thread is known from here on.
            t_role = kListener;
            m_counts.datagrams.fetch_add(1, std::memory_order_relaxed);
            if (size == bench::kMarkerSize && quint8(data[0]) == bench::kMarkerKind
                && quint8(data[1]) == bench::kMarkerTag)
                m_counts.markers.fetch_add(1, std::memory_order_relaxed);
        } else {
            const int kind = size > 0 ? quint8(data[0]) : -1;
            if (kind == Kind::Ack && size == m_ackSize)
                m_counts.acks.fetch_add(1, std::memory_order_relaxed);
            else if (kind == Kind::DisplayBeep && size == m_replySize)
                m_counts.replies.fetch_add(1, std::memory_order_relaxed);
            else
                m_counts.otherLines.fetch_add(1, std::memory_order_relaxed);
        }
    }

private:
    Counts &m_counts;
    DatagramTap *m_next;
    const int m_ackSize, m_replySize;
};

} // namespace

int main(int argc, char **argv)
{
    requireIsolatedNetwork("rfidbench_program");
    alarm(3600);   // a safety net only: the client says "quit" long before

    QApplication app(argc, argv);
    // --capture FILE and --log FILE, as the program's own options switch them on.
    RecordingOptions recordingOptions;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--capture") == 0)
            recordingOptions.capturePath = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--log") == 0)
            recordingOptions.logPath = QString::fromLocal8Bit(argv[i + 1]);
    }
    const auto recording = SessionRecording::start(recordingOptions);
    SharedState state;
    MainWindow window(state);
    window.record(recording.get());
    window.start(QStringList{QStringLiteral("127.0.0.1")});
    const int fd = state.s.load();
    if (fd < 0 || boundPort(fd) != bench::kProgramPort) {
        say("FAILED the program did not bind 127.0.0.1:" + std::to_string(bench::kProgramPort));
        return 1;
    }
    int granted = 0;
    socklen_t glen = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &glen);

    // What the program receives and sends, counted where it happens (the
    // tap sees every datagram of the endpoint): the window may fold a
    // flood's items together, so they are not counted there.
    Counts counts;
    CountingTap tap(counts, datagramTap());
    setDatagramTap(&tap);

    UiFeed *feed = window.ui()->feed;
    feed->setObserver([&](const RecordBuffer &batch) {
        counts.batches.fetch_add(1, std::memory_order_relaxed);
        long long items = 0;
        for (const RecordView record : batch) {
            for (const Effect &e : record.effects())
                items += e.windowEvent() >= 0;
            if (record.datagramSize() != bench::kMarkerSize)
                continue;
            const char *d = record.datagramData();
            if (quint8(d[0]) != bench::kMarkerKind || quint8(d[1]) != bench::kMarkerTag)
                continue;
            quint32 id = 0;
            for (int k = 0; k < 4; ++k)
                id |= quint32(quint8(d[2 + k])) << (8 * k);
            // Queued behind the batch being applied now: it runs once the
            // window shows everything up to and including the marker.
            QMetaObject::invokeMethod(&app, [id] {
                say("MARK " + std::to_string(id) + " " + std::to_string(bench::nowNs()));
            }, Qt::QueuedConnection);
        }
        counts.items.fetch_add(items, std::memory_order_relaxed);
        if (items > counts.largestBatch.load(std::memory_order_relaxed))
            counts.largestBatch.store(items, std::memory_order_relaxed);
    });

    std::thread control([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "stats") {
                int rows = 0;
                QMetaObject::invokeMethod(&app, [&] { rows = window.ui()->tableWidget->rowCount(); },
                                          Qt::BlockingQueuedConnection);
                say("STATS " + std::to_string(counts.datagrams.load()) + " " + std::to_string(counts.markers.load())
                    + " " + std::to_string(counts.acks.load()) + " " + std::to_string(counts.replies.load()) + " "
                    + std::to_string(counts.otherLines.load()) + " " + std::to_string(counts.items.load()) + " "
                    + std::to_string(counts.batches.load()) + " " + std::to_string(counts.largestBatch.load())
                    + " " + std::to_string(feed->pending()) + " " + std::to_string(rows) + " "
                    + std::to_string(g_allocs[kListener].load()) + " " + std::to_string(g_allocs[kGui].load()));
            } else if (line == "allocs") {
                say("ALLOCS " + std::to_string(g_allocs[kListener].load()) + " " + std::to_string(g_allocs[kGui].load())
                    + " " + std::to_string(counts.acks.load()));
            } else if (line == "quit") {
                break;
            }
        }
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });

    t_role = kGui;
    say("READY " + std::to_string(bench::kProgramPort) + " " + std::to_string(granted));
    const int rc = app.exec();
    control.join();
    setDatagramTap(tap.next());
    return rc;
}
