// The program under load: the real window and listener, started as start-up
// starts them (bound to 127.0.0.1:39169), on the offscreen platform. Nothing
// here touches the report path; the host only watches the window's feed:
//
//   - it counts what the window applies: datagrams received (window event 1),
//     acknowledgements and automatic replies sent (their send log lines);
//   - a marker datagram (8 bytes, 4D 42 + id) is only shown by the program,
//     after everything received before it; once the batch holding its receive
//     log line has been applied, the host prints "MARK <id> <monotonic ns>",
//     which is how the client times the window's lag behind a flood.
//
// stdin takes "stats" (answered with one STATS line) and "quit".
#include "bench/benchutil.h"

#include "app/application.h"
#include "net/sharedstate.h"
#include "net/udpendpoint.h"
#include "protocol/parse.h"
#include "net/outlet.h"
#include "ui/ui_frame.h"
#include "ui/uifeed.h"

#include <QApplication>
#include <QMetaObject>

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

// The byte at dump position i of the text after "Data：", or -1.
int dumpByte(const QString &text, int dataAt, int i)
{
    const int at = dataAt + i * 3;
    if (at + 1 >= text.size())
        return -1;
    const int hi = hexDigitValue(text.at(at)), lo = hexDigitValue(text.at(at + 1));
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

} // namespace

int main(int argc, char **argv)
{
    requireIsolatedNetwork("rfidbench_program");
    alarm(3600);   // a safety net only: the client says "quit" long before

    QApplication app(argc, argv);
    SharedState state;
    MainWindow window(state);
    window.start(QStringList{QStringLiteral("127.0.0.1")});
    const int fd = state.s.load();
    if (fd < 0 || boundPort(fd) != bench::kProgramPort) {
        say("FAILED the program did not bind 127.0.0.1:" + std::to_string(bench::kProgramPort));
        return 1;
    }
    int granted = 0;
    socklen_t glen = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &glen);

    Counts counts;
    UiFeed *feed = window.ui()->feed;
    const QString dataTag = QStringLiteral("    Data：");
    const QString markerHead = QStringLiteral("4D 42 ");
    feed->setObserver([&](const QVector<UiFeed::Item> &batch) {
        counts.batches.fetch_add(1, std::memory_order_relaxed);
        counts.items.fetch_add(batch.size(), std::memory_order_relaxed);
        if (batch.size() > counts.largestBatch.load(std::memory_order_relaxed))
            counts.largestBatch.store(batch.size(), std::memory_order_relaxed);
        // Counted here and published once a batch: the observer runs on the
        // program's own CPU and must not add to what is being measured.
        long long datagrams = 0, acks = 0, replies = 0, other = 0;
        for (const UiFeed::Item &item : batch) {
            if (item.code == kEventTarget) {
                ++datagrams;
            } else if (item.code == UiFeed::kPendingLine) {
                // Send log lines end in the dump of the frame: an acknowledgement's
                // is 9 bytes long, a reply's 41. Read from the end, so the count
                // costs the window next to nothing.
                const int size = item.text.size();
                if (size >= bench::kAckSize * 3 + 9 && dumpByte(item.text, size - bench::kAckSize * 3, 0) == 0x69
                    && item.text.at(size - bench::kAckSize * 3 - 1) == QChar(0xFF1A))
                    ++acks;
                else if (size >= bench::kReplySize * 3 + 9
                         && dumpByte(item.text, size - bench::kReplySize * 3, 0) == 0x5A
                         && item.text.at(size - bench::kReplySize * 3 - 1) == QChar(0xFF1A))
                    ++replies;
                else
                    ++other;
            } else if (item.code == kEventLog && item.text.size() < 72 && item.text.startsWith(QStringLiteral("FromIP"))) {
                // Report receive lines are longer than this; a marker's is short.
                const int at = item.text.indexOf(dataTag);
                if (at < 0 || item.text.midRef(at + dataTag.size(), markerHead.size()) != markerHead)
                    continue;
                const int base = at + dataTag.size();
                quint32 id = 0;
                for (int i = 0; i < 4; ++i)
                    id |= quint32(dumpByte(item.text, base, 2 + i) & 0xFF) << (8 * i);
                counts.markers.fetch_add(1, std::memory_order_relaxed);
                // Queued behind the batch being applied now: it runs once the
                // window shows everything up to and including the marker.
                QMetaObject::invokeMethod(&app, [id] {
                    say("MARK " + std::to_string(id) + " " + std::to_string(bench::nowNs()));
                }, Qt::QueuedConnection);
            }
        }
        counts.datagrams.fetch_add(datagrams, std::memory_order_relaxed);
        counts.acks.fetch_add(acks, std::memory_order_relaxed);
        counts.replies.fetch_add(replies, std::memory_order_relaxed);
        counts.otherLines.fetch_add(other, std::memory_order_relaxed);
    });

    std::thread control([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "stats") {
                say("STATS " + std::to_string(counts.datagrams.load()) + " " + std::to_string(counts.markers.load())
                    + " " + std::to_string(counts.acks.load()) + " " + std::to_string(counts.replies.load()) + " "
                    + std::to_string(counts.otherLines.load()) + " " + std::to_string(counts.items.load()) + " "
                    + std::to_string(counts.batches.load()) + " " + std::to_string(counts.largestBatch.load())
                    + " " + std::to_string(feed->pending()));
            } else if (line == "quit") {
                break;
            }
        }
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });

    say("READY " + std::to_string(bench::kProgramPort) + " " + std::to_string(granted));
    const int rc = app.exec();
    control.join();
    return rc;
}
