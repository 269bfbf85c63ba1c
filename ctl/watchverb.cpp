// rfidctl watch: a site under watch. The prober asks the readers in rounds;
// with --listen the window's own listener (as in rfidctl listen) handles
// their reports, and the watch only counts what it handled; the state is
// shown as a live table at a terminal, as JSON lines of events elsewhere,
// and to Prometheus at --metrics.
#include "ctl/arguments.h"
#include "ctl/output.h"
#include "ctl/reader.h"
#include "ctl/search.h"
#include "ctl/sockets.h"
#include "ctl/verbs.h"
#include "ctl/watchmetrics.h"
#include "ctl/watchprobe.h"
#include "ctl/watchtable.h"

#include "net/listenerbatch.h"
#include "net/sharedstate.h"
#include "net/socklistenthread.h"
#include "net/udpendpoint.h"
#include "protocol/format.h"
#include "record/handover.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

// What the listener handed over: a datagram it handled, and when.
struct Heard
{
    QByteArray datagram;
    Destination from;
    qint64 atMs;
};

// Each batch the listener carried out: its records go to the full log
// (--log) and no further, for the watch prints no report; each datagram it
// handled is handed over to be counted.
class WatchSink : public BatchSink
{
public:
    explicit WatchSink(HandOver<Heard> &heard) : m_heard(heard) {}

    // Leaves the WatchState alone: the datagrams wait in m_heard until takeReports counts them
    // under the lock.
    void take(const ListenerBatch &batch) override
    {
        // One time serves the whole batch, so its datagrams all carry the same atMs.
        const qint64 atMs = QDateTime::currentMSecsSinceEpoch();
        for (const RecordView record : batch.records()) {
            // Logged before the filter below, so that records without a datagram reach the log
            // too.
            logRecord(record);
            // A receive that failed: its restart line for the log, and no datagram.
            if (record.effects().isEmpty() || record.effects().at(0).kind != Effect::ShowTarget)
                continue;
            // A copy of the bytes, which no longer depends on the batch once it is handed over.
            const QByteArray d(record.datagramData(), record.datagramSize());
            // The size given is the payload plus a flat 64, so 100 bytes count as 164 and an empty
            // datagram still counts for something.
            m_heard.push(Heard{d, record.from().destination(), atMs}, std::size_t(d.size()) + 64);
        }
    }

private:
    // Not owned: the HandOver has to outlive the sink, which watchVerb ensures by declaring it
    // first.
    HandOver<Heard> &m_heard;
};

// A reader with parameters is described by what it reported, one without them by its plan row's
// id. The plan line is added in both cases when there is a row, so a consumer can match events to
// the plan.
QJsonObject readerJson(const WatchState &state, const WatchedReader &r)
{
    QJsonObject o;
    if (r.params) {
        const QStringList d = r.texts();
        o[QStringLiteral("serial")] = d.at(Column::kFactorySerial);
        o[QStringLiteral("hardware_serial")] = d.at(Column::kHardwareSerial);
        o[QStringLiteral("device_no")] = int(r.params->deviceNo);
        o[QStringLiteral("address")] = listeningAt(*r.params).text();
        o[QStringLiteral("from")] = r.from.text();
    } else if (r.planRow >= 0) {
        o[QStringLiteral("plan_id")] = state.plan().rows.at(r.planRow).id.text();
    }
    if (r.planRow >= 0)
        o[QStringLiteral("plan_line")] = state.plan().rows.at(r.planRow).line;
    o[QStringLiteral("location")] = state.location(r);
    return o;
}

QString isoTime(qint64 ms)
{
    // One formatter is shared by all calls. They come from drainEvents, which runs on the event
    // loop's thread, so it has no lock of its own.
    static IsoTime iso;
    // Splits milliseconds into seconds and nanoseconds: 1500 becomes 1 s and 500000000 ns.
    return iso.text(timespec{time_t(ms / 1000), long(ms % 1000) * 1000000});
}

// Values under "now" and "found" are read from the reader as it stands when the event is written,
// while "before" travels in the event. Events should therefore be drained under the same lock as
// the change that raised them, as the handlers in watchVerb do.
QJsonObject eventJson(const WatchState &state, const WatchEvent &e)
{
    const WatchedReader &r = state.readers()[size_t(e.reader)];
    QJsonObject o{{QStringLiteral("type"), QStringLiteral("event")},
                  {QStringLiteral("event"), QLatin1String(eventName(e.kind))},
                  {QStringLiteral("time"), isoTime(e.atMs)},
                  {QStringLiteral("reader"), readerJson(state, r)}};
    // A negative round trip means none was measured, and the key is then left out rather than
    // written as a number.
    if (e.kind == WatchEvent::Up || e.kind == WatchEvent::Back || e.kind == WatchEvent::Unexpected)
        if (r.rttSeconds >= 0)
            o[QStringLiteral("rtt_seconds")] = r.rttSeconds;
    const QStringList now = r.texts();
    QJsonArray fields;
    if (e.kind == WatchEvent::Changed) {
        for (int c : e.columns)
            fields.append(QJsonObject{{QStringLiteral("field"), recordKeys().at(c)},
                                      {QStringLiteral("before"), e.before.value(c)},
                                      {QStringLiteral("now"), now.value(c)}});
        o[QStringLiteral("fields")] = fields;
    } else if (e.kind == WatchEvent::Drifted) {
        // Needs a planRow of zero or more, since at() does not accept -1: a drift exists only
        // against a row of the plan.
        const PlanRow &row = state.plan().rows.at(r.planRow);
        for (int c : e.columns)
            fields.append(QJsonObject{{QStringLiteral("field"), recordKeys().at(c)},
                                      {QStringLiteral("planned"), row.changes.value(c)},
                                      {QStringLiteral("found"), now.value(c)}});
        o[QStringLiteral("fields")] = fields;
    }
    return o;
}

// What the watch probes: for people, and in English for its JSON.
Phrase probingText(const ProbePlan &plan, const WatchState &state)
{
    QList<Phrase> parts;
    if (plan.broadcast)
        parts << Ctl::both("broadcast");
    // The count takes in the plan's addresses as well, because watchVerb appends them to unicast
    // before calling this.
    if (!plan.unicast.isEmpty())
        parts << Ctl::both("%1 address(es)").arg(plan.unicast.size());
    for (const Cidr &c : plan.subnets)
        parts << Phrase(QStringLiteral("%1/%2").arg(ipv4Text(c.network)).arg(c.prefix));
    if (state.withPlan())
        parts << Ctl::both("plan %1").arg(Phrase(state.plan().source));
    // Joined by hand because a Phrase carries both the local and the English wording; the first
    // part goes in without a comma.
    Phrase out;
    for (const Phrase &p : parts)
        out = out.isEmpty() ? p : out + Phrase(QStringLiteral(", ")) + p;
    return out;
}

} // namespace

// Works in a fixed order: the options and the plan are checked before a socket is opened, then
// come the sockets, the prober, the metrics server, the listener and the screen, and last the
// timers that drive it all from the event loop. The lambdas capture locals by reference, so these
// must live until the loop has ended and the other threads are stopped.
int watchVerb(const Verb &verb, const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(Ctl::tr(
        "Watches a site: every --interval it probes the readers (a search request to the\n"
        "broadcast address, to each --to address and planned address, and to the host\n"
        "addresses of each --subnet, never more than --rate a second; a range larger than a\n"
        "round's share is swept over several rounds, and a tenth of each round at least goes\n"
        "to it however many readers are known). A reader is up when it answered the\n"
        "last round. With --plan, a reader whose parameters differ from its row is drifted,\n"
        "field by field, and one in no row is unexpected. With --listen it is also the\n"
        "readers' server, as rfidctl listen: it acknowledges and answers their reports, and\n"
        "counts them by reader and kind, and their repeats (a repeat: an acknowledgement\n"
        "was lost).\n"
        "At a terminal it shows a table like top, the readers in trouble first (q quits);\n"
        "otherwise, or with --json, it prints JSON lines of events (up, down, back,\n"
        "unexpected, changed, drifted, drift_cleared). --metrics serves Prometheus's text\n"
        "format at http://ADDR:PORT/metrics. It ends on Ctrl-C, SIGTERM, q or after\n"
        "--seconds, with a summary. The watch keeps at most 100,000 readers; what it keeps\n"
        "of each is bounded, whatever the time.\n"
        "Exit: 0, 2 bad usage (nothing was sent), 3 socket or metrics address."));
    CommonOptions common;
    common.addTo(p, false, true);
    SearchOptions so;
    const QCommandLineOption interval(QStringLiteral("interval"), Ctl::tr("Seconds between rounds (default 5)."),
                                      QStringLiteral("S"));
    const QCommandLineOption plan(QStringLiteral("plan"),
                                  Ctl::tr("The site's plan (the CSV of netparams apply, with an optional location "
                                          "column): drift and unexpected readers."),
                                  QStringLiteral("PLAN.csv"));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    Ctl::tr("Be the readers' server too: handle their reports as rfidctl listen does "
                                            "and count them (binds --bind, port 39169 by default)."));
    const QCommandLineOption noReply(QStringLiteral("no-reply"), Ctl::tr("With --listen: no automatic reply to a card read."));
    const QCommandLineOption noAck(QStringLiteral("no-ack"),
                                   Ctl::tr("With --listen: acknowledge nothing and reply nothing (a passive count: "
                                           "readers repeat their reports)."));
    const QCommandLineOption metrics(QStringLiteral("metrics"),
                                     Ctl::tr("Serve Prometheus metrics at http://ADDR:PORT/metrics (port 0: a free one)."),
                                     QStringLiteral("ADDR:PORT"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), Ctl::tr("End after S seconds."), QStringLiteral("S"));
    p.addOption(so.to);
    p.addOption(so.subnet);
    p.addOption(so.broadcast);
    const QCommandLineOption rate(QStringLiteral("rate"), Ctl::tr("Search requests a second, at most (default 500)."),
                                  QStringLiteral("N"));
    p.addOption(rate);
    p.addOption(so.port);
    for (const QCommandLineOption &o : {interval, plan, listen, noReply, noAck, metrics, seconds})
        p.addOption(o);
    parseVerb(p, args, verb);
    startRecording(common.recording.read(p));
    noPositionals(p, verb.nameText());
    // Not const: it turns true further down if the terminal cannot show the table.
    bool json = p.isSet(common.json) || !isatty(STDOUT_FILENO);

    ProbePlan probes;
    // Read before --to, whose addresses take this port when they name none.
    probes.port = so.readerPort(p);
    for (const QString &t : p.values(so.to))
        probes.unicast << parseTo(t, QStringLiteral("--to"), probes.port);
    for (const QString &s : p.values(so.subnet)) {
        const std::optional<Cidr> c = Cidr::parse(s);
        // A /16 is the widest range taken, 65536 addresses. The dereference after this check
        // relies on refuse not returning.
        if (!c || c->prefix < 16)
            refuse(Ctl::tr("--subnet '%1': a range as A.B.C.D/N, N from 16 to 32").arg(s));
        probes.subnets << *c;
    }
    // Broadcast is the default when neither --to nor --subnet is given. This is settled before the
    // plan's addresses join unicast, so a plan alone does not switch it off.
    probes.broadcast = p.isSet(so.broadcast) || (probes.unicast.isEmpty() && probes.subnets.isEmpty());
    if (p.isSet(rate))
        probes.rate = parseInt(p.value(rate), QStringLiteral("--rate"), 1, 100000);
    // The option is in seconds and the result in milliseconds: 5 gives 5000, and the lower limit
    // of 0.2 gives 200.
    if (p.isSet(interval))
        probes.intervalMs = parseSecondsOption(p.value(interval), QStringLiteral("--interval"), 0.2, 3600);
    // -1 means no time limit; the tests of secondsMs later on ask for a value above zero first.
    const qint64 secondsMs =
        p.isSet(seconds) ? parseSecondsOption(p.value(seconds), QStringLiteral("--seconds"), 0.1, 31 * 86400) : -1;
    if ((p.isSet(noReply) || p.isSet(noAck)) && !p.isSet(listen))
        refuse(Ctl::tr("--no-reply and --no-ack go with --listen"));
    std::optional<Destination> metricsAt;
    if (p.isSet(metrics)) {
        metricsAt = parseAddressAndPort(p.value(metrics), 0);
        // The colon is demanded separately because the parser is given 0 as its default port: an
        // address alone would otherwise pass as a request for a free port.
        if (!metricsAt || !p.value(metrics).contains(QLatin1Char(':')))
            refuse(Ctl::tr("--metrics '%1': ADDR:PORT, e.g. 127.0.0.1:9469 or 0.0.0.0:9469").arg(p.value(metrics)));
    }

    Plan watchPlan;
    if (p.isSet(plan)) {
        watchPlan = readPlan(p.value(plan));
        // All faults are printed before the plan is judged, so one run shows the whole list; a
        // warning is marked as such.
        for (const PlanFault &f : watchPlan.faults)
            Out::note((f.warning ? Ctl::tr("warning: ") : QString()) + f.text());
        if (watchPlan.refused())
            refuse(Ctl::tr("the plan was refused; nothing was sent"));
        if (watchPlan.rows.isEmpty())
            refuse(Ctl::tr("%1: the plan names no reader").arg(p.value(plan)));
    }

    // A scrape of a large site is a text of megabytes, made and freed again
    // every few seconds on the metrics' thread: such blocks go back to the
    // system when freed, instead of raising the heap of that thread's arena
    // for good (glibc would otherwise move its mmap threshold up past them).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);

    // The probes leave from a port of their own: the answers to them never
    // meet the listener's duplicate suppression, which is for reports.
    const bool listening = p.isSet(listen);
    // With --listen, --bind names the listener's address and the port defaults to the readers'
    // one. Without it, --bind applies to the probe socket, and port 0 lets the system choose.
    const Destination at = parseBind(p.value(common.bind), listening ? kReaderPort : 0);
    BoundSocket probeSocket;
    // When listening, the probes share only the address with the listener; port 0 gets them a free
    // port, so the two sockets do not compete for one.
    openSocket(probeSocket, listening ? Destination{at.address, 0} : at);

    std::mutex lock;   // the state, between the watch and the metrics' thread
    WatchState state(watchPlan, kMostWatchedReaders, probes.port);
    state.health().startMs = QDateTime::currentMSecsSinceEpoch();
    // Appended before the Prober is constructed from probes, so planned addresses are among its
    // requests from the first round.
    for (const Destination &d : state.plannedAddresses())
        probes.unicast << d;
    Prober prober(probeSocket.fd, probes, state);

    // Filled in completely before the server starts and not written afterwards, because the
    // metrics' thread reads it.
    MetricsContext context;
    context.intervalSeconds = probes.intervalMs / 1000.0;
    context.rateLimit = probes.rate;
    context.listening = listening;
    MetricsServer server;
    QString metricsUrl;
    if (metricsAt) {
        // The callback runs for a scrape and holds the lock while the whole text is made, so a
        // scrape sees one consistent state and the watch waits meanwhile.
        const QString error = server.start(*metricsAt, [&] {
            const std::lock_guard<std::mutex> hold(lock);
            return metricsText(state, context);
        });
        if (!error.isEmpty())
            throw CtlError{Exit::kSocket, error};
        // The port is asked of the server, since the one on the command line may be 0.
        metricsUrl = QStringLiteral("http://%1:%2/metrics").arg(metricsAt->address).arg(server.port());
    }

    // --listen: the window's listener on its own socket, as in rfidctl listen.
    SharedState shared;
    BoundSocket listenSocket;
    // The two limits come to 65536 and 16777216. takeReports copies the count of what was dropped
    // into the health figures.
    HandOver<Heard> heard(std::size_t(1) << 16, std::size_t(16) << 20);
    WatchSink sink(heard);
    std::unique_ptr<SockListenThread> listener;
    if (listening) {
        openSocket(listenSocket, at);
        // The socket and the listen flag are set before the thread object is made, and the thread
        // starts only just before the event loop, when its policy is in place.
        shared.s = listenSocket.fd;
        shared.listen.storeRelease(1);
        listener = std::make_unique<SockListenThread>(shared, listenSocket.fd, sink);
        DatagramHandler::Policy policy;
        policy.acknowledge = !p.isSet(noAck);
        // --no-ack silences the automatic reply too, while --no-reply leaves acknowledgements on.
        policy.autoReply = !p.isSet(noAck) && !p.isSet(noReply);
        listener->setPolicy(policy);
    }

    const Interruption interruption;
    WatchHead head;
    head.intervalSeconds = probes.intervalMs / 1000.0;
    const Phrase probing = probingText(probes, state);
    head.probing = probing.local();
    head.metrics = metricsUrl;
    head.listening = listening;

    // How long a sweep takes, from what each round asks besides it; readers
    // found later (without a broadcast) take their part of the rounds too,
    // down to the sweep's least share.
    const quint64 budget = prober.roundBudget();
    // The comparison comes first because the numbers are unsigned: a budget below the fixed
    // requests would wrap around to a huge slice. With a budget of 2500 and 300 fixed requests the
    // sweep gets 2200, or the least slice if that is larger.
    const quint64 sweepNow = qMax(budget > prober.fixedRequests() ? budget - prober.fixedRequests() : 0,
                                  prober.leastSweepSlice());
    // Division rounded up: 65534 addresses in slices of 2200 take 30 rounds, the last one partly
    // filled. The slice must not be zero.
    const auto roundsFor = [&](quint64 slice) { return (prober.sweepSize() + slice - 1) / slice; };
    // Nothing is said when the ranges fit into a single round.
    if (prober.sweepSize() > sweepNow) {
        QString note = Ctl::tr("the ranges hold %1 addresses, a round at --rate %2 asks %3 of them: each address is "
                               "asked every %4 rounds")
                           .arg(groupedNumber(prober.sweepSize()))
                           .arg(probes.rate)
                           .arg(groupedNumber(sweepNow))
                           .arg(roundsFor(sweepNow));
        if (!probes.broadcast && roundsFor(prober.leastSweepSlice()) > roundsFor(sweepNow))
            note += Ctl::tr(", and every %1 rounds at most once the readers found fill the rest of the rounds")
                        .arg(roundsFor(prober.leastSweepSlice()));
        Out::note(note);
    }
    // More to ask every round than the interval allows at the rate: the
    // rounds grow longer instead, and the readers are asked less often.
    const auto overBudget = [&] {
        // Worked out at each call, so a later note shows the numbers of that moment. The time is
        // requests divided by rate: 5000 at 500 a second take 10 s.
        return Ctl::tr("a round asks %1 addresses, more than the %2 that --rate %3 allows in --interval %4 s (the "
                       "readers found, --to and the plan's addresses are asked every round, and a tenth of a round "
                       "at least goes to --subnet): a round takes about %5 instead; a larger --rate or --interval "
                       "keeps to it")
            .arg(groupedNumber(prober.roundRequests()))
            .arg(groupedNumber(budget))
            .arg(probes.rate)
            .arg(head.intervalSeconds)
            .arg(durationText(double(prober.roundRequests()) / probes.rate));
    };
    // Asked once before the screen is taken, while a note can still go straight to standard error;
    // later changes are picked up after each tick.
    if (prober.overBudgetBegan())
        Out::note(overBudget());

    // From the fallback below onwards, screen is null exactly when json is true, and later code
    // tests whichever of the two is handier.
    std::unique_ptr<WatchScreen> screen;
    if (!json) {
        screen = std::make_unique<WatchScreen>();
        if (!screen->isOpen()) {
            screen.reset();
            json = true;
            Out::note(Ctl::tr("this terminal (TERM=%1) cannot show the table: JSON lines instead")
                          .arg(QString::fromLocal8Bit(qgetenv("TERM"))));
        }
    }
    if (json) {
        // Static because stdout goes on using the buffer after this block, up to the end of the
        // program. Line buffering passes on each event when its line is complete, even into a
        // pipe, which would otherwise be fully buffered.
        static char buffer[1 << 16];
        setvbuf(stdout, buffer, _IOLBF, sizeof buffer);
        // The first JSON line describes the watch itself. It uses the English wording, so that
        // consumers do not depend on the user's language.
        QJsonObject start{{QStringLiteral("type"), QStringLiteral("watch")},
                          {QStringLiteral("time"), isoNow()},
                          {QStringLiteral("probing"), probing.english()},
                          {QStringLiteral("interval_seconds"), head.intervalSeconds},
                          {QStringLiteral("rate"), probes.rate},
                          {QStringLiteral("probing_from"), probeSocket.local.text()}};
        if (listening)
            start[QStringLiteral("listening")] = listenSocket.local.text();
        if (!metricsUrl.isEmpty())
            start[QStringLiteral("metrics")] = metricsUrl;
        Out::json(start);
    }
    QCoreApplication *app = QCoreApplication::instance();
    QElapsedTimer elapsed;
    elapsed.start();
    // The caller must hold the lock. Events are taken at the table as well, though only the JSON
    // mode prints them.
    const auto drainEvents = [&] {
        for (const WatchEvent &e : state.takeEvents())
            if (json)
                Out::json(eventJson(state, e));
    };
    QTimer probeTimer;
    // Single shot, because tick() returns the wait until the next one and the handler starts the
    // timer again with it. The precise type avoids the few percent of slack that Qt's default
    // timers allow.
    probeTimer.setSingleShot(true);
    probeTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probeTimer, &QTimer::timeout, [&] {
        int next;
        {
            // The lock covers only the tick and its events; the note and the restart of the timer
            // need no state.
            const std::lock_guard<std::mutex> hold(lock);
            next = prober.tick();
            drainEvents();
        }
        // At the table, a note on standard error would be drawn over: the
        // head shows it, and it is said again when the table is gone.
        if (prober.overBudgetBegan()) {
            if (screen)
                head.note = overBudget();
            else
                Out::note(overBudget());
        }
        // Signals and the time limit are looked at here, so either ends the watch at the next
        // tick. quit() only asks the loop to end, which is why the rest of the handler still runs.
        if (Interruption::signal() || (secondsMs > 0 && elapsed.elapsed() >= secondsMs))
            app->quit();
        probeTimer.start(next);
    });
    QSocketNotifier answers(probeSocket.fd, QSocketNotifier::Read);
    QObject::connect(&answers, &QSocketNotifier::activated, [&] {
        // Answers change the state, so they are taken in under the lock, and their events are
        // written before it is released.
        const std::lock_guard<std::mutex> hold(lock);
        prober.receive();
        drainEvents();
    });
    // The listener's datagrams, a few times a second.
    QTimer reports;
    std::vector<Heard> batch;
    const auto takeReports = [&] {
        // A wait of zero, for this runs on the event loop and must not hold it up. The lock is
        // taken only when there is something to count.
        heard.take(batch, std::chrono::milliseconds(0));
        if (batch.empty())
            return;
        const std::lock_guard<std::mutex> hold(lock);
        state.health().reportsDropped = heard.dropped();
        for (const Heard &h : batch) {
            // Device information counts as an answer with no round trip, hence the -1; other
            // datagrams count as reports. Both carry the time at which the listener handled them,
            // not the time of this call.
            if (const std::optional<DeviceInfoReport> info = decodeDeviceInfo(h.datagram))
                state.answered(*info, h.from, -1, h.atMs);   // a reader that (re)started says so itself
            else
                state.reported(h.datagram, h.from, h.atMs);
        }
        drainEvents();
    };
    QObject::connect(&reports, &QTimer::timeout, takeReports);
    const auto draw = [&] {
        if (!screen)
            return;
        QList<TableLine> lines;
        {
            // Held only while the lines are built. Painting happens after it is released, so a
            // slow terminal does not keep a scrape waiting.
            const std::lock_guard<std::mutex> hold(lock);
            head.nowMs = QDateTime::currentMSecsSinceEpoch();
            lines = watchTable(state, head);
        }
        screen->draw(lines);
    };
    QTimer redraw;
    QObject::connect(&redraw, &QTimer::timeout, [&] {
        // Uses screen without a test, which holds because this timer is started only when there is
        // one. Looking for keys here too means a q is noticed within about a second, whatever the
        // notifier does.
        if (screen->quitTyped())
            app->quit();
        draw();
    });
    std::unique_ptr<QSocketNotifier> keys;
    // Without a table, standard input is left unread.
    if (screen) {
        keys = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(keys.get(), &QSocketNotifier::activated, [&] {
            if (screen->quitTyped())
                app->quit();
            else
                draw();   // a scroll shows at once
        });
        // Paints once before the loop, instead of leaving the screen blank until the first redraw
        // a second later.
        draw();
        redraw.start(1000);
    }

    // The first round begins as soon as the event loop runs.
    probeTimer.start(0);
    if (listener) {
        listener->start();
        reports.start(100);
    }
    QCoreApplication::exec();
    // The order matters: the listener stops first so that nothing more is handed over, the server
    // next so that no other thread reads the state, and only then is the remainder taken and
    // counted.
    if (listener)
        listener->stop();
    server.stop();
    heard.close();
    takeReports();   // what the listener handed over last
    if (screen) {
        // The terminal has to be given back before anything is printed, or the text would land on
        // the ncurses screen.
        screen->close();
        if (!head.note.isEmpty())
            Out::note(head.note);
    }

    // Brought up to date so that the ages in the last table are measured from the end of the
    // watch.
    head.nowMs = QDateTime::currentMSecsSinceEpoch();
    // Read without the lock from here on, as the listener and the metrics server have both been
    // stopped.
    const WatchHealth &h = state.health();
    const WatchCounts n = state.counts();
    // A signal takes precedence over the time limit, and q is what remains when neither applies.
    const QString why = Interruption::signal() == SIGINT    ? QStringLiteral("Ctrl-C")
                        : Interruption::signal() == SIGTERM ? QStringLiteral("SIGTERM")
                        : secondsMs > 0 && elapsed.elapsed() >= secondsMs ? QStringLiteral("seconds")
                                                                           : QStringLiteral("q");
    if (json) {
        // Large counters go in as double, JSON's usual number type, which is exact for whole
        // numbers up to 2^53.
        QJsonObject summary{{QStringLiteral("type"), QStringLiteral("summary")},
                            {QStringLiteral("time"), isoNow()},
                            {QStringLiteral("ended_by"), why},
                            {QStringLiteral("seconds"), double(elapsed.elapsed()) / 1000.0},
                            {QStringLiteral("rounds"), double(h.rounds)},
                            {QStringLiteral("requests_sent"), double(h.probesSent)},
                            {QStringLiteral("readers"), int(state.readers().size())},
                            {QStringLiteral("up"), n.up},
                            {QStringLiteral("down"), n.down}};
        if (state.withPlan()) {
            summary[QStringLiteral("drifted")] = n.drifted;
            summary[QStringLiteral("unexpected")] = n.unexpected;
        }
        if (listening) {
            summary[QStringLiteral("reports")] = double(h.reports);
            quint64 repeats = 0;
            // Repeats are kept per reader, so the total is summed here.
            for (const WatchedReader &r : state.readers())
                repeats += r.repeats;
            summary[QStringLiteral("repeats")] = double(repeats);
        }
        Out::json(summary);
    } else {
        // Prints the table once more as ordinary text, so it stays in the terminal after the
        // screen is gone.
        Out::line(watchTableText(state, head));
        Out::line(QString());
        Out::line(Ctl::tr("watched %1 reader(s) for %2 in %3 round(s), %4 search request(s): %5 up, %6 down")
                      .arg(state.readers().size())
                      .arg(durationText(elapsed.elapsed() / 1000.0))
                      .arg(h.rounds)
                      .arg(groupedNumber(h.probesSent))
                      .arg(n.up)
                      .arg(n.down));
    }
    Out::flush();
    return Exit::kOk;
}
