// rfidctl listen: the window's own listener (SockListenThread, with its
// duplicate suppression, acknowledgements and automatic reply), its reports
// printed instead of shown.
#include "ctl/arguments.h"
#include "ctl/output.h"
#include "ctl/report.h"
#include "ctl/sockets.h"
#include "ctl/verbs.h"

#include "net/listenerbatch.h"
#include "net/sharedstate.h"
#include "net/socklistenthread.h"
#include "net/udpendpoint.h"
#include "protocol/defaults.h"
#include "protocol/discovery.h"
#include "protocol/format.h"
#include "protocol/wire.h"
#include "record/handover.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    const ssize_t n = ::write(g_signalPipe[1], &c, 1);
    (void)n;
}

// One datagram handed from the listener to the printer: the value the
// handler made of it, its record copied and its frame, the texts still to be
// made.
struct Item
{
    QByteArray record;     // RecordBuffer::copyOf()
    DecodedFrame frame;
    bool decoded = false;
};

// The listener thread only counts and copies; the texts are made and printed
// (JSON or text) on a thread of its own, as the window's listener leaves its
// lines to the GUI thread. That thread runs at a lower priority and never
// holds the listener back: the acknowledgements and replies come first. The
// hand-over between them is bounded; when the output cannot keep up with a
// flood, what does not fit is counted and left unprinted, never acknowledged
// late.
class Printer : public BatchSink
{
public:
    Format format = Format::Human;
    bool allLines = false;
    qint64 limit = -1;   // reports to print, -1: no limit

    std::atomic<qint64> datagrams{0};
    std::atomic<qint64> reports{0};
    std::atomic<qint64> repeats{0};
    std::atomic<qint64> failed{0};

    void start() { m_thread = std::thread([this] { run(); }); }
    // After the listener has stopped: prints what is queued, then ends.
    void finish()
    {
        m_queue.close();
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 unprinted() const { return qint64(m_queue.dropped()); }

    // On the listener thread, once a batch has been carried out.
    void take(const ListenerBatch &batch) override
    {
        int i = 0;
        for (const RecordView record : batch.records())
            handled(record, batch.handled(i++));
    }

private:
    void handled(const RecordView &record, const Handled &h)
    {
        logRecord(record);
        // A receive that failed: its restart line for the log, and no datagram.
        if (record.effects().isEmpty() || record.effects().at(0).kind != Effect::ShowTarget)
            return;
        datagrams.fetch_add(1, std::memory_order_relaxed);
        if (!record.ok())
            failed.fetch_add(1, std::memory_order_relaxed);
        if (record.fate() == Handled::Fate::Repeat) {
            repeats.fetch_add(1, std::memory_order_relaxed);
            if (!allLines)
                return;
        }
        if (record.fate() == Handled::Fate::Dispatched) {
            const qint64 n = reports.fetch_add(1, std::memory_order_relaxed) + 1;
            if (limit >= 0 && n > limit)
                return;
            if (limit >= 0 && n == limit)
                QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
        } else if (!allLines) {
            return;
        }
        Item item;
        item.record = RecordBuffer::copyOf(record);
        item.decoded = h.decoded;
        if (h.decoded) {
            item.frame = h.frame;
            // The listener decodes the next card report into the room of
            // this one: the printer's copy takes room of its own, here.
            if (auto *card = std::get_if<CardReport>(&item.frame.frame))
                card->hardwareSerial.detach();
        }
        const std::size_t bytes = std::size_t(record.length()) + 64;
        m_queue.push(std::move(item), bytes);
    }

    void run()
    {
        // Below the listener: under a flood the output waits, the readers do not.
        lowerThisThreadsPriority(10);
        std::vector<Item> batch;
        while (m_queue.take(batch, std::chrono::milliseconds(50))) {
            for (const Item &item : batch)
                print(item);
            Out::flush();
        }
    }

    void print(const Item &item)
    {
        const RecordView record = RecordBuffer::viewOf(item.record);
        const DecodedFrame *frame = item.decoded ? &item.frame : nullptr;
        const QString time = m_time.text(record.at());
        if (format == Format::Json) {
            Out::json(reportJson(record, frame, time));
            return;
        }
        const QString stamp = time.mid(11, 12) + QLatin1Char(' ');   // HH:mm:ss.zzz
        ReportLines options;
        options.datagramLines = allLines;
        options.namesReader = true;
        for (const QString &line : reportLines(record, frame, options))
            Out::line(stamp + line);
    }

    IsoTime m_time;                  // the printer thread's alone
    std::thread m_thread;
    // Up to 65536 datagrams and 64 MiB of them waiting to be printed.
    HandOver<Item> m_queue{std::size_t(1) << 16, std::size_t(64) << 20};
};

} // namespace

int listenVerb(const Verb &verb, const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(Ctl::tr(
        "Listens like the window: every report is handled by the window's own listener\n"
        "(duplicate suppression, acknowledgement, the automatic reply to a card read with\n"
        "the card number and time) and each new report is printed with its decoded lines.\n"
        "Ends after --count reports, after --seconds, or on Ctrl-C / SIGTERM, with a summary\n"
        "(standard error, or a \"summary\" object with --json).\n"
        "Every report is acknowledged and answered at once; the printing waits for it. When\n"
        "the output cannot keep up with a flood, reports beyond 65536 waiting are left\n"
        "unprinted and counted in the summary (\"unprinted\").\n"
        "Exit: 0, 1 when --count reports did not arrive in time, 2 bad usage, 3 socket."));
    CommonOptions common;
    common.addTo(p, false, true);
    const QCommandLineOption noReply(QStringLiteral("no-reply"), Ctl::tr("No automatic reply to a card read."));
    const QCommandLineOption noAck(QStringLiteral("no-ack"), Ctl::tr("A passive watch: no acknowledgement and no reply (readers repeat their reports)."));
    const QCommandLineOption beep(QStringLiteral("beep"), Ctl::tr("Beep pattern of the automatic reply, 0 to 11 (default %1).").arg(Defaults::kBeepPattern), QStringLiteral("N"), QString::number(Defaults::kBeepPattern));
    const QCommandLineOption delay(QStringLiteral("display-delay"), Ctl::tr("Display delay of the automatic reply, 0 to 255 (default %1).").arg(Defaults::kDisplayDelay), QStringLiteral("N"), QString::number(Defaults::kDisplayDelay));
    const QCommandLineOption count(QStringLiteral("count"), Ctl::tr("End after N new reports."), QStringLiteral("N"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), Ctl::tr("End after S seconds."), QStringLiteral("S"));
    const QCommandLineOption all(QStringLiteral("all"), Ctl::tr("Print every datagram and every line (receive and send lines, repeats) too."));
    for (const QCommandLineOption &o : {noReply, noAck, beep, delay, count, seconds, all})
        p.addOption(o);
    parseVerb(p, args, verb);
    startRecording(common.recording.read(p));
    noPositionals(p, verb.nameText());

    Printer printer;
    printer.format = formatOf(p, common);
    printer.allLines = p.isSet(all);
    if (p.isSet(count))
        printer.limit = parseInt(p.value(count), QStringLiteral("--count"), 1, 2000000000);
    const qint64 secondsMs =
        p.isSet(seconds) ? parseSecondsOption(p.value(seconds), QStringLiteral("--seconds"), 0.001, 31 * 86400) : -1;
    DatagramHandler::Policy policy;
    policy.acknowledge = !p.isSet(noAck);
    policy.autoReply = !p.isSet(noAck) && !p.isSet(noReply);
    // Every datagram printed says what it is, whatever became of it.
    policy.decodeAll = true;
    const int beepPattern = parseInt(p.value(beep), QStringLiteral("--beep"), 0, 11);
    const int displayDelay = parseInt(p.value(delay), QStringLiteral("--display-delay"), 0, 255);
    const Destination at = parseBind(p.value(common.bind), kReaderPort);

    SharedState state;
    BoundSocket bound;
    openSocket(bound, at);
    state.s = bound.fd;
    state.replyBeepPattern = beepPattern;
    state.replyDisplayDelay = displayDelay;
    state.listen.storeRelease(1);

    // A person at a terminal sees each line at once; a program reading a
    // pipe gets them in blocks, flushed after each batch the printer takes.
    const bool terminal = isatty(STDOUT_FILENO);
    static char buffer[1 << 16];
    setvbuf(stdout, buffer, terminal ? _IOLBF : _IOFBF, sizeof buffer);
    setJsonLinesFlushedEach(terminal);

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw CtlError{Exit::kSocket, Ctl::tr("cannot make a pipe for the signals")};
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    QSocketNotifier signalNote(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNote, &QSocketNotifier::activated, QCoreApplication::instance(), &QCoreApplication::quit);

    // Each batch reaches the printer as it reaches the window's queue.
    SockListenThread listener(state, bound.fd, printer);
    listener.setPolicy(policy);

    if (printer.format == Format::Human)
        Out::note(Ctl::tr("listening on %1 (Ctrl-C ends)").arg(bound.local.text()));
    if (secondsMs > 0)
        QTimer::singleShot(int(secondsMs), QCoreApplication::instance(), &QCoreApplication::quit);
    QElapsedTimer elapsed;
    elapsed.start();
    printer.start();
    listener.start();
    QCoreApplication::exec();
    listener.stop();
    printer.finish();
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);

    const qint64 reports = printer.reports.load();
    if (printer.format == Format::Json) {
        Out::json({{QStringLiteral("type"), QStringLiteral("summary")},
                   {QStringLiteral("time"), isoNow()},
                   {QStringLiteral("seconds"), double(elapsed.elapsed()) / 1000.0},
                   {QStringLiteral("datagrams"), double(printer.datagrams.load())},
                   {QStringLiteral("reports"), double(reports)},
                   {QStringLiteral("repeats"), double(printer.repeats.load())},
                   {QStringLiteral("failed"), double(printer.failed.load())},
                   {QStringLiteral("unprinted"), double(printer.unprinted())}});
    } else {
        Out::note(Ctl::tr("%1 datagrams, %2 new reports, %3 repeats, %4 failed, in %5 s")
                      .arg(printer.datagrams.load()).arg(reports).arg(printer.repeats.load())
                      .arg(printer.failed.load()).arg(double(elapsed.elapsed()) / 1000.0, 0, 'f', 1));
        if (const qint64 n = printer.unprinted())
            Out::note(Ctl::tr("%1 reports were not printed: the output could not keep up").arg(n));
    }
    Out::flush();
    return printer.limit >= 0 && reports < printer.limit ? Exit::kFailed : Exit::kOk;
}
