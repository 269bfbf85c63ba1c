// rfidsim --load against servers, in the isolated network namespace: the
// window (offscreen) and rfidctl listen keep every rule and pass; small
// servers written here, each wrong in one way, fail with exactly that rule
// counted, about as often as they broke it. One table, one row a server;
// then servers of a known delay, whose figures must show that delay; then
// Ctrl-C; then a ramp, the search for a server's limit, a capture replayed,
// and the HTML page of a run.
#include "net/udpendpoint.h"
#include "protocol/discovery.h"
#include "sim/loadgen.h"
#include "sim/replay.h"
#include "testing/isolation.h"
#include "testing/simprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <deque>
#include <poll.h>
#include <thread>

namespace {

constexpr int kWait = 60000;
const QString kHost = QStringLiteral("127.0.0.1:39171");

// How a server under test here goes wrong.
enum class Fault {
    None,            // acknowledges every report and answers every card read
    WrongAckByte,    // acknowledges with 96 instead of 69
    ForgetsRepeats,  // acknowledges a header only the first time it comes
    NeverReplies,    // acknowledges, never answers on the display
    Stalls,          // answers nothing for 1.5 s in the middle, then its backlog
    StallsTwice,     // answers nothing for 1 s, twice a timeout of 500 ms, then its backlog
    Stray,           // also sends something that answers nothing
    StaleDisplay,    // shows the card read before on that reader's display
    StaleAfterBlank, // shows nothing while its buffer is empty, then always the card read before
    AcksUnsent,      // also acknowledges a report the reader never sent
    AcksTwice,       // acknowledges every report twice, though it was sent once
    OtherDevice,     // replies on the display with the right card, to another device number
    OtherPort,       // answers from another port than the one it was sent to
    Dies,            // closes its socket 0.8 s into the run
    Nobody,          // there is no server
    Above3000,       // answers nothing while more than 3,000 new reports came within the last second
};

// A server in this process: the reports it gets, and its answers made of
// their bytes (the acknowledgement and the window's reply, by hand: this is
// the independent side of the test), `delayMs` after each report.
class FaultyServer : public QObject
{
public:
    explicit FaultyServer(Fault fault, int delayMs = 0) : m_fault(fault), m_delayMs(delayMs)
    {
        if (fault == Fault::Nobody)
            return;
        m_fd = openBoundSocket(QStringLiteral("127.0.0.1"), 39171, kNonBlocking).fd;
        if (fault == Fault::OtherPort)
            m_answerFd = openBoundSocket(QStringLiteral("127.0.0.1"), 39174, kNonBlocking).fd;
        m_note = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_note.get(), &QSocketNotifier::activated, this, [this] { read(); });
        if (fault == Fault::Stalls || fault == Fault::StallsTwice) {
            QTimer::singleShot(800, this, [this] { m_stalled = true; });
            QTimer::singleShot(fault == Fault::Stalls ? 2300 : 1800, this, [this] {
                m_stalled = false;
                read();
            });
        }
        if (fault == Fault::Dies)
            QTimer::singleShot(800, this, [this] { close(); });
    }

    ~FaultyServer() override { close(); }

private:
    void close()
    {
        m_note.reset();
        closeSocket(m_fd);
        closeSocket(m_answerFd);
        m_fd = m_answerFd = -1;
    }

    void send(const QByteArray &data, const Destination &to)
    {
        const int fd = m_answerFd >= 0 ? m_answerFd : m_fd;
        if (m_delayMs <= 0) {
            sendDatagram(fd, data, to);
            return;
        }
        QTimer::singleShot(m_delayMs, Qt::PreciseTimer, this, [this, data, to] {
            if (m_fd >= 0)
                sendDatagram(m_answerFd >= 0 ? m_answerFd : m_fd, data, to);
        });
    }

    static QByteArray displayReply(const QByteArray &report, quint32 card)
    {
        QByteArray reply = QByteArray::fromHex("5A") + report.mid(5, 2) + QByteArray::fromHex("0014");
        reply += QByteArray::fromHex("BFA8BAC53A") + QByteArray::number(card).rightJustified(10, '0');
        return reply + QByteArray("  2026-12-16 12:00   ");
    }

    void read()
    {
        if (m_stalled)
            return;   // what comes meanwhile waits in the socket's queue
        char buffer[1024];
        Destination from;
        while (m_fd >= 0) {
            const int n = receiveDatagram(m_fd, buffer, sizeof buffer, &from);
            if (n < 0)
                return;
            const QByteArray r(buffer, n);
            if (r.size() < 14)
                continue;
            if (m_fault == Fault::Above3000) {
                // A header seen within 600 ms is a repeat (they come every
                // 200 ms); the runs of a search start their packet numbers
                // again, so older ones are new reports.
                const auto now = std::chrono::steady_clock::now();
                const auto seen = m_recent.constFind(r.left(9));
                const bool fresh = seen == m_recent.constEnd() || now - *seen > std::chrono::milliseconds(600);
                m_recent.insert(r.left(9), now);
                if (fresh) {
                    m_seen.remove(r.left(9));
                    m_arrivals.push_back(now);
                }
                while (!m_arrivals.empty() && now - m_arrivals.front() > std::chrono::seconds(1))
                    m_arrivals.pop_front();
                if (m_arrivals.size() > 3000) {
                    m_seen.insert(r.left(9));
                    continue;
                }
            }
            const quint8 kind = quint8(r.at(0));
            QByteArray ack = r.left(9);
            ack[0] = char(m_fault == Fault::WrongAckByte ? 0x96 : 0x69);
            const bool repeat = m_seen.contains(r.left(9));
            m_seen.insert(r.left(9));
            if (!(m_fault == Fault::ForgetsRepeats && repeat))
                send(ack, from);
            if (m_fault == Fault::AcksTwice)
                send(ack, from);
            if (m_fault == Fault::Stray)
                send(QByteArray::fromHex("4D42"), from);
            if (m_fault == Fault::AcksUnsent) {
                // The packet number (bytes 7 and 8) of a report far ahead.
                QByteArray phantom = ack;
                phantom[7] = char(quint8(phantom.at(7)) ^ 0x80);
                phantom[8] = char(quint8(phantom.at(8)) | 0x40);
                send(phantom, from);
            }
            // A card read (C1: card at 10, D1: at 9) gets the card number on the display.
            if ((kind == 0xC1 || kind == 0xD1) && m_fault != Fault::NeverReplies && !repeat) {
                const int at = kind == 0xC1 ? 10 : 9;
                quint32 card = 0;
                for (int i = 3; i >= 0; --i)
                    card = card << 8 | quint8(r.at(at + i));
                quint32 shown = card;
                if (m_fault == Fault::StaleDisplay || m_fault == Fault::StaleAfterBlank) {
                    // The buffer still holds the card read before on this reader.
                    const bool blank = !m_lastCard.contains(from.text());
                    shown = m_lastCard.value(from.text(), 0);
                    m_lastCard.insert(from.text(), card);
                    if (blank && m_fault == Fault::StaleAfterBlank)
                        continue;
                }
                QByteArray reply = displayReply(r, shown);
                if (m_fault == Fault::OtherDevice)
                    reply[2] = char(quint8(reply.at(2)) ^ 0x01);
                send(reply, from);
            }
        }
    }

    Fault m_fault;
    int m_delayMs = 0;
    int m_fd = -1;
    int m_answerFd = -1;
    std::unique_ptr<QSocketNotifier> m_note;
    QSet<QByteArray> m_seen;
    QHash<QString, quint32> m_lastCard;
    std::deque<std::chrono::steady_clock::time_point> m_arrivals;
    QHash<QByteArray, std::chrono::steady_clock::time_point> m_recent;
    bool m_stalled = false;
};

// A sound server that answers each report `delayMs` after it came, on a
// thread of its own, and keeps the delay it really gave each answer by its
// own clock: what the load test measures must be that, and no more than the
// schedule's lag besides.
class DelayServer
{
public:
    explicit DelayServer(int delayMs) : m_delay(std::chrono::milliseconds(delayMs))
    {
        m_fd = openBoundSocket(QStringLiteral("127.0.0.1"), 39171, kNonBlocking).fd;
        m_thread = std::thread([this] { run(); });
    }
    ~DelayServer()
    {
        stop();
        closeSocket(m_fd);
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The delay it gave its answers, at share q, in µs (after it stopped).
    double given(double q)
    {
        std::sort(m_given.begin(), m_given.end());
        return m_given.empty() ? -1 : m_given[std::min(m_given.size() - 1, size_t(std::ceil(q * double(m_given.size()))) - 1)];
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Held
    {
        Clock::time_point came;
        QByteArray data;
        Destination to;
    };

    void run()
    {
        std::deque<Held> held;
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            const auto wait = held.empty() ? std::chrono::milliseconds(20)
                                           : std::chrono::duration_cast<std::chrono::milliseconds>(held.front().came + m_delay - Clock::now());
            ::poll(&p, 1, int(std::max<qint64>(0, wait.count())));
            char buffer[1024];
            Destination from;
            int n = 0;
            while ((n = receiveDatagram(m_fd, buffer, sizeof buffer, &from)) >= 0) {
                const QByteArray r(buffer, n);
                if (r.size() < 14)
                    continue;
                const auto now = Clock::now();
                QByteArray ack = r.left(9);
                ack[0] = char(0x69);
                held.push_back({now, ack, from});
                const quint8 kind = quint8(r.at(0));
                if ((kind == 0xC1 || kind == 0xD1) && !m_seen.contains(r.left(9))) {
                    quint32 card = 0;
                    for (int i = 3; i >= 0; --i)
                        card = card << 8 | quint8(r.at((kind == 0xC1 ? 10 : 9) + i));
                    QByteArray reply = QByteArray::fromHex("5A") + r.mid(5, 2) + QByteArray::fromHex("0014");
                    reply += QByteArray::fromHex("BFA8BAC53A") + QByteArray::number(card).rightJustified(10, '0');
                    held.push_back({now, reply + QByteArray("  2026-12-16 12:00   "), from});
                }
                m_seen.insert(r.left(9));
            }
            // What is due goes, each to the microsecond as far as this thread gets the CPU.
            while (!held.empty() && Clock::now() >= held.front().came + m_delay) {
                sendDatagram(m_fd, held.front().data, held.front().to);
                if (held.front().data.at(0) == char(0x69))
                    m_given.push_back(double(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - held.front().came).count()));
                held.pop_front();
            }
        }
    }

    const Clock::duration m_delay;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::vector<double> m_given;
    QSet<QByteArray> m_seen;
    std::thread m_thread;
};

// A server as a program of this build, ready when it has bound its port.
struct ProgramServer
{
    QProcess process;
    ~ProgramServer()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
};

// Whether a UDP socket of this namespace is bound to `port`, as the kernel
// lists them ("sl local_address ...", the address and port in hex).
bool udpPortBound(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1 && fields.at(1).endsWith(wanted))
            return true;
    }
    return false;
}

struct LoadRun
{
    int code = -1;
    QJsonObject summary;
    QList<QJsonObject> progress;
    QByteArray out;
};

LoadRun runLoad(const QString &host, const QStringList &args)
{
    QProcess sim;
    QStringList all{"--reader", "127.0.1.1-127.0.1.8", "--host", host, "--load", "300", "--json"};
    if (!args.contains(QStringLiteral("--seconds")) && !args.contains(QStringLiteral("--count")))
        all << "--seconds" << "2";
    sim.start(QStringLiteral(RFIDSIM_PATH), all + args);
    LoadRun r;
    r.code = finishedCode(sim, kWait);
    r.out = sim.readAllStandardOutput();
    for (const QJsonObject &o : jsonLines(r.out)) {
        if (o.value("event").toString() == QLatin1String("load_summary"))
            r.summary = o;
        else if (o.value("event").toString() == QLatin1String("load_progress"))
            r.progress << o;
    }
    return r;
}

double number(const QJsonObject &o, const QString &path)
{
    QJsonValue v = o;
    for (const QString &key : path.split(QLatin1Char('.')))
        v = v.toObject().value(key);
    return v.toDouble(-1);
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestLoadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { requireIsolatedNetwork("tst_app_loadtest"); }
    void servers_data();
    void servers();
    void answersASearchAsWaiting_data();
    void answersASearchAsWaiting();
    void knownDelay_data();
    void knownDelay();
    void interrupted_data();
    void interrupted();
    void lateWakeUp_data();
    void lateWakeUp();
    void stagesFollowTheRamp();
    void findsTheLimit();
    void limitStepsOfADeadServer();
    void replay();
    void replayRefusals_data();
    void replayRefusals();
    void reportPage();
    void refusedRunsLeaveFilesAlone_data();
    void refusedRunsLeaveFilesAlone();
};

void TestLoadTest::servers_data()
{
    QTest::addColumn<QString>("server");       // "window", "listen", or a server here
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QStringList>("args");     // more for rfidsim
    QTest::addColumn<QStringList>("broken");   // the rules that must be counted; all others 0...
    QTest::addColumn<QStringList>("may");      // ... but these, which the fault may break as well
    QTest::addColumn<QString>("of");           // the first of them about this many times: "sent", "card_reads"
    QTest::addColumn<double>("share");         // ... at least this share of them (at most 1.1 times)
    QTest::addColumn<QString>("reason");       // a part of the verdict's reason
    QTest::addColumn<bool>("behind");          // the generator cannot keep the rate asked

    const QStringList none;
    QTest::newRow("the window") << "window" << Fault::None << none << none << none << "" << 0.0 << "" << false;
    QTest::newRow("rfidctl listen") << "listen" << Fault::None << none << none << none << "" << 0.0 << "" << false;
    QTest::newRow("a sound server") << "here" << Fault::None << none << none << none << "" << 0.0 << "" << false;
    QTest::newRow("... at random moments, a count of reports")
        << "here" << Fault::None << QStringList{"--arrivals", "poisson", "--count", "400", "--warmup", "0.5"} << none
        << none << "" << 0.0 << "" << false;
    QTest::newRow("a wrong acknowledgement byte") << "here" << Fault::WrongAckByte << none
                                                  << QStringList{"ack-bytes"} << none << "sent" << 0.95 << "" << false;
    QTest::newRow("forgets repeats") << "here" << Fault::ForgetsRepeats << QStringList{"--mix", "c1=50,cf=50,repeat=20"}
                                     << QStringList{"repeat-not-acked"} << none << "sent" << 0.15 << "" << false;
    QTest::newRow("never replies") << "here" << Fault::NeverReplies << none << QStringList{"reply-missing"} << none
                                   << "card_reads" << 0.95 << "" << false;
    QTest::newRow("... which it need not") << "here" << Fault::NeverReplies << QStringList{"--no-expect-reply"}
                                           << none << none << "" << 0.0 << "" << false;
    QTest::newRow("a stale display") << "here" << Fault::StaleDisplay << none << QStringList{"reply-card"} << none
                                     << "card_reads" << 0.95 << "reply-card" << false;
    // Each reply names a card this reader did read, only one read late: the
    // holder of each card sees the card before theirs.
    QTest::newRow("a stale display, blank at first")
        << "here" << Fault::StaleAfterBlank << none << QStringList{"reply-card"} << QStringList{"reply-missing"}
        << "card_reads" << 0.95 << "reply-card" << false;
    QTest::newRow("replies to another device number") << "here" << Fault::OtherDevice << none
                                                      << QStringList{"reply-card"} << none << "card_reads" << 0.95
                                                      << "reply-card" << false;
    QTest::newRow("acknowledges reports never sent") << "here" << Fault::AcksUnsent << none
                                                     << QStringList{"ack-unsent"} << none << "sent" << 0.95 << "" << false;
    QTest::newRow("acknowledges each report twice") << "here" << Fault::AcksTwice << none
                                                    << QStringList{"ack-unsent"} << none << "sent" << 0.95 << "" << false;
    QTest::newRow("answers from another port") << "here" << Fault::OtherPort << none << QStringList{"answer-source"} << none
                                               << "sent" << 1.7 << "" << false;
    QTest::newRow("... which may be taken") << "here" << Fault::OtherPort << QStringList{"--accept-any-source"}
                                            << none << none << "" << 0.0 << "" << false;
    QTest::newRow("stalls for a second and a half") << "here" << Fault::Stalls << QStringList{"--seconds", "3"}
                                                    << QStringList{"ack-missing"} << QStringList{"repeat-not-acked"} << "sent" << 0.1 << "" << false;
    QTest::newRow("stalls for twice the timeout")
        << "here" << Fault::StallsTwice << QStringList{"--ack-timeout", "500", "--repeat-ms", "200"}
        << QStringList{"ack-missing"} << QStringList{"repeat-not-acked"} << "sent" << 0.2 << "" << false;
    QTest::newRow("sends what answers nothing") << "here" << Fault::Stray << none << QStringList{"stray"} << none << "sent"
                                                << 0.95 << "" << false;
    QTest::newRow("dies mid-run") << "here" << Fault::Dies << none << QStringList{"ack-missing"} << QStringList{"repeat-not-acked"} << "sent" << 0.4
                                  << "nothing listens at 127.0.0.1:39171 (port unreachable" << false;
    QTest::newRow("nobody listens") << "here" << Fault::Nobody << QStringList{"--seconds", "1"}
                                    << QStringList{"ack-missing"} << none << "sent" << 1.0
                                    << "nothing listens at 127.0.0.1:39171 (port unreachable" << false;
    // Asked far more than it can offer: it still ends on time, with what it
    // could not send unsent, and blames itself as well as the server.
    QTest::newRow("asked more than the generator offers, of a stale display")
        << "here" << Fault::StaleDisplay << QStringList{"--load", "10000000", "--seconds", "1"}
        << QStringList{"reply-card"} << none << "" << 0.0 << "the server broke" << true;
}

void TestLoadTest::servers()
{
    QFETCH(QString, server);
    QFETCH(Fault, fault);
    QFETCH(QStringList, args);
    QFETCH(QStringList, broken);
    QFETCH(QStringList, may);
    QFETCH(QString, of);
    QFETCH(double, share);
    QFETCH(QString, reason);
    QFETCH(bool, behind);

    std::unique_ptr<FaultyServer> here;
    ProgramServer program;
    QString host = kHost;
    if (server == QLatin1String("here")) {
        here = std::make_unique<FaultyServer>(fault);
    } else if (server == QLatin1String("listen")) {
        program.process.start(QStringLiteral(RFIDCTL_PATH), {"listen", "--bind", "127.0.0.1:39171"});
        QVERIFY(program.process.waitForStarted());
    } else {
        // The window binds the first local address, 127.0.0.1, at 39169.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.process.setProcessEnvironment(env);
        program.process.start(QStringLiteral(RFIDTOOL_PATH), QStringList());
        QVERIFY(program.process.waitForStarted());
        host = QStringLiteral("127.0.0.1:39169");
    }
    if (server != QLatin1String("here"))
        QVERIFY2(QTest::qWaitFor([&] { return udpPortBound(quint16(host.section(QLatin1Char(':'), 1).toUInt())); }, kWait),
                 "the server never bound its port");

    const LoadRun run = runLoad(host, args);
    const QJsonObject &summary = run.summary;
    const QByteArray shown = QJsonDocument(summary).toJson(QJsonDocument::Compact);
    QVERIFY2(!summary.isEmpty(), run.out.constData());
    const bool reportedBehind = summary.value("generator_behind").toBool();
    if (reportedBehind && !behind && number(summary, "lag_us.p99") > 10000) {
        // A machine overloaded for real (a sanitizer build, tests side by
        // side on two cores) can leave the generator's reports more than
        // the 10 ms it tolerates late; then this row cannot judge the
        // server. Only the lag excuses it: a late wake-up alone no longer
        // makes the generator behind. The verdict must still say so,
        // beside what it found of the server.
        QVERIFY2(summary.value("reason").toString().contains(QStringLiteral("generator")), shown.constData());
        QSKIP("the generator fell behind on this overloaded machine; the row cannot judge the server");
    }
    QVERIFY2(reportedBehind == behind, shown.constData());
    const QString why = summary.value("reason").toString();
    QVERIFY2(why.contains(reason), qPrintable(why));
    QVERIFY2(summary.value("runs").toArray().size() == 1 && !summary.value("run_id").toString().isEmpty(),
             shown.constData());
    const QJsonObject violations = summary.value("violations").toObject();
    QCOMPARE(violations.size(), 8);
    if (behind) {
        // Both are named: this machine's shortfall and the server's faults.
        QVERIFY2(why.contains(QStringLiteral("generator")), qPrintable(why));
        for (const QString &rule : broken)
            QVERIFY2(violations.value(rule).toDouble() > 0 && why.contains(rule), qPrintable(why));
        QVERIFY2(summary.value("sent").toDouble() < 10000000 && summary.value("seconds").toDouble() < 1.1, shown.constData());
        QCOMPARE(summary.value("verdict").toString(), QStringLiteral("fail"));
        QCOMPARE(run.code, 1);
        return;
    }
    if (args.contains(QStringLiteral("--count"))) {
        QCOMPARE(summary.value("sent").toDouble(), 400.0);
        QVERIFY2(summary.value("warmup_sent").toDouble() > 0, shown.constData());
    } else if (fault != Fault::Dies && fault != Fault::Nobody) {
        QVERIFY(summary.value("sent").toDouble() >= 0.95 * 300 * summary.value("seconds").toDouble());
    }

    for (auto it = violations.begin(); it != violations.end(); ++it) {
        if (may.contains(it.key()))
            continue;
        const bool expected = broken.contains(it.key());
        QVERIFY2((it.value().toDouble() > 0) == expected,
                 qPrintable(QStringLiteral("%1: %2\n%3").arg(it.key()).arg(it.value().toDouble()).arg(QString::fromUtf8(shown))));
    }
    // Roughly as often as the server broke it: once a report or card read.
    if (!of.isEmpty()) {
        const double counted = violations.value(broken.first()).toDouble();
        const double base = summary.value(of).toDouble();
        QVERIFY2(counted >= share * base && counted <= std::max(1.25 * share, 1.1) * base + 2,
                 qPrintable(QStringLiteral("%1 %2 of %3 %4\n%5").arg(broken.first()).arg(counted).arg(base).arg(of, QString::fromUtf8(shown))));
    }
    QCOMPARE(summary.value("verdict").toString(), broken.isEmpty() ? QStringLiteral("pass") : QStringLiteral("fail"));
    QCOMPARE(run.code, broken.isEmpty() ? 0 : 1);

    if (fault == Fault::StallsTwice) {
        // The answers after the timeout are measured: the longest took the stall's second.
        QVERIFY2(number(summary, "ack_latency_us.max") >= 900000, shown.constData());
        QVERIFY2(summary.value("acked_late").toDouble() > 0, shown.constData());
    }
    if (fault == Fault::Dies || fault == Fault::Nobody) {
        // No tiny percentile over the few that were answered: p99 lies among the unanswered.
        QVERIFY2(summary.value("ack_latency_us").toObject().value("p99").isNull(), shown.constData());
        QVERIFY2(number(summary, "ack_latency_us.unanswered") > 0, shown.constData());
        QVERIFY2(number(summary, "icmp.port_unreachable") > 0, shown.constData());
        // The seconds show it: the last second sent was not acknowledged, and said why.
        QVERIFY(!run.progress.isEmpty());
        const QJsonObject last = run.progress.last();
        QVERIFY2(number(last, "acked") == 0 && number(last, "icmp.port_unreachable") > 0,
                 QJsonDocument(last).toJson().constData());
    }
    if (fault == Fault::Nobody)
        QVERIFY2(summary.value("ack_latency_us").toObject().value("p50").isNull(), shown.constData());
}

// A reader under load is the reader that waits for commands: asked by the
// server, it reports the mask, gateway, server and flags it was given.
void TestLoadTest::answersASearchAsWaiting_data()
{
    QTest::addColumn<QStringList>("run");
    QTest::newRow("waiting for commands") << QStringList{"--no-power-on"};
    QTest::newRow("under load") << QStringList{"--load", "20", "--seconds", "5"};
}

void TestLoadTest::answersASearchAsWaiting()
{
    QFETCH(QStringList, run);
    const int fd = openBoundSocket(QStringLiteral("127.0.0.1"), 39171, kNonBlocking).fd;
    QVERIFY(fd >= 0);
    QProcess sim;
    sim.start(QStringLiteral(RFIDSIM_PATH),
              QStringList{"--reader", "127.0.1.9", "--host", kHost, "--device", "7", "--mask", "255.255.0.0",
                          "--gateway", "10.0.0.254", "--gateway-mac", "02-00-00-00-00-0A", "--server",
                          "10.1.2.3", "--server-mac", "02-00-00-00-00-0B", "--flags33", "03", "--flags34", "25"}
                  + run);
    QVERIFY(sim.waitForStarted());
    // Asked until it answers, as it may not have bound its address yet.
    std::optional<DeviceInfoReport> found;
    const Destination reader{QStringLiteral("127.0.1.9"), 39169};
    for (int tries = 0; tries < 100 && !found; ++tries) {
        sendDatagram(fd, searchFrame(), reader);
        QTest::qWait(100);
        char buffer[1024];
        Destination from;
        int n = 0;
        while (!found && (n = receiveDatagram(fd, buffer, sizeof buffer, &from)) >= 0)
            if (n > 0 && quint8(buffer[0]) == 0xF2 && from.text() == reader.text())
                found = decodeDeviceInfo(QByteArray(buffer, n));
    }
    sim.kill();
    sim.waitForFinished();
    closeSocket(fd);
    QVERIFY2(found, sim.readAllStandardError().constData());
    QCOMPARE(found->address.text(), QStringLiteral("127.0.1.9"));
    QCOMPARE(int(found->deviceNo), 7);
    QCOMPARE(found->mask.text(), QStringLiteral("255.255.0.0"));
    QCOMPARE(found->gateway.text(), QStringLiteral("10.0.0.254"));
    QCOMPARE(found->gatewayMac.toHex(), QByteArray("02000000000a"));
    QCOMPARE(found->server.text(), QStringLiteral("10.1.2.3"));
    QCOMPARE(found->serverMac.toHex(), QByteArray("02000000000b"));
    QCOMPARE(int(found->flagsLow), 0x03);
    QCOMPARE(int(found->flagsHigh), 0x25);
}

void TestLoadTest::knownDelay_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("arrivals");
    QTest::newRow("20 ms, constant rate") << 20 << "constant";
    QTest::newRow("20 ms, Poisson arrivals") << 20 << "poisson";
}

void TestLoadTest::knownDelay()
{
    QFETCH(int, delayMs);
    QFETCH(QString, arrivals);
    DelayServer server(delayMs);
    const LoadRun run = runLoad(kHost, {"--arrivals", arrivals, "--seconds", "1.5", "--percentiles", "50,99",
                                        "--threshold", QStringLiteral("ack_p50>=%1ms").arg(delayMs)});
    server.stop();
    const QByteArray shown = QJsonDocument(run.summary).toJson(QJsonDocument::Compact);
    QVERIFY2(run.code == 0, shown.constData());
    // The delay the server gave, by its own clock, and the delay measured:
    // the same, within how late the reports left (the schedule lag it
    // reports), the histogram's precision, and a little for the way there
    // and back on a busy machine.
    const double lag = number(run.summary, "lag_us.max");
    for (const double q : {0.5, 0.99}) {
        const double given = server.given(q);
        const QString key = QStringLiteral("ack_latency_us.p%1").arg(q == 0.5 ? 50 : 99);
        const double measured = number(run.summary, key);
        QVERIFY2(given >= delayMs * 1000.0 && measured >= given - 1000
                     && measured <= given * (1 + 1.0 / 128) + lag + 3000,
                 qPrintable(QStringLiteral("%1 %2, the server gave %3, lag up to %4\n%5")
                                .arg(key).arg(measured).arg(given).arg(lag).arg(QString::fromUtf8(shown))));
    }
    const QJsonArray thresholds = run.summary.value("thresholds").toArray();
    QCOMPARE(thresholds.size(), 1);
    QVERIFY(thresholds.at(0).toObject().value("met").toBool());
}

void TestLoadTest::interrupted_data()
{
    QTest::addColumn<int>("ctrlC");
    QTest::newRow("Ctrl-C: stops sending, waits a little for answers") << 1;
    QTest::newRow("Ctrl-C twice: ends at once") << 2;
}

void TestLoadTest::interrupted()
{
    QFETCH(int, ctrlC);
    // Nobody answers, and the timeout is long: only the stop can end it soon.
    QProcess sim;
    sim.start(QStringLiteral(RFIDSIM_PATH), {"--reader", "127.0.1.1-127.0.1.4", "--host", kHost, "--load", "200",
                                             "--seconds", "60", "--ack-timeout", "30000"});
    QVERIFY(sim.waitForStarted());
    QByteArray out;
    QVERIFY(QTest::qWaitFor([&] { return (out += sim.readAllStandardOutput()).contains("1 s:"); }, kWait));
    for (int i = 0; i < ctrlC; ++i)
        ::kill(pid_t(sim.processId()), SIGINT);
    QVERIFY2(QTest::qWaitFor([&] { return sim.state() == QProcess::NotRunning; }, 10000),
             "still running long after Ctrl-C");
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 130);
    out += sim.readAllStandardOutput();
    // The summary still comes, and no report that was cut short counts against the server.
    QVERIFY2(out.contains("(interrupted)") && out.contains("verdict: fail: ") && out.contains("; interrupted (")
                 && out.contains("report(s) cut short"),
             out.constData());
    QVERIFY2(!out.contains("ack-missing (") , out.constData());
    if (ctrlC == 1)
        QVERIFY(sim.readAllStandardError().contains("stopping: nothing more is sent"));
}

void TestLoadTest::lateWakeUp_data()
{
    QTest::addColumn<int>("beforeEndMs");   // the wake-up that comes late, this long before the end
    QTest::addColumn<int>("lateMs");        // ... and this much late
    QTest::addColumn<bool>("behind");
    QTest::newRow("a few ms late at the very end: no shortfall") << 3 << 6 << false;
    QTest::newRow("40 ms late near the end: behind, by its lag") << 60 << 40 << true;
}

// The generator in this process against a sound server, woken late once
// near the end of its time: whether it fell behind is said by how late its
// reports left, not by the moment the late wake-up happened to come.
void TestLoadTest::lateWakeUp()
{
    QFETCH(int, beforeEndMs);
    QFETCH(int, lateMs);
    QFETCH(bool, behind);
    DelayServer server(0);
    LoadConfig config;
    for (int i = 1; i <= 4; ++i) {
        ReaderParams p;
        p.identify(Destination{QStringLiteral("127.0.1.%1").arg(i), 39169}, i - 1);
        config.readers << p;
    }
    config.host = Destination{QStringLiteral("127.0.0.1"), 39171};
    config.rate = 2000;
    config.durationMs = 1000;
    LoadGenerator generator(config);
    QString error;
    QVERIFY2(generator.open(&error), qPrintable(error));
    // The run asks whether to stop at every turn, its clock started 1 ms
    // after the first; one of those turns is held up as a busy machine would.
    QElapsedTimer clock;
    bool heldUp = false;
    const LoadFigures f = generator.run({}, [&] {
        if (!clock.isValid())
            clock.start();
        if (!heldUp && clock.nsecsElapsed() >= (1 + 1000 - beforeEndMs) * 1000000LL) {
            heldUp = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));   // the late wake-up itself
        }
        return 0;
    });
    server.stop();
    QVERIFY(heldUp);
    const QString shown = QStringLiteral("behind %1, sent %2, lag p99 %3 us, max %4 us: %5")
                              .arg(f.generatorBehind)
                              .arg(f.sent)
                              .arg(f.lag.percentile(0.99))
                              .arg(f.lag.max())
                              .arg(f.verdictReason());
    if (f.generatorBehind && !behind && f.lag.percentile(0.99) > 10000)
        QSKIP(qPrintable(QStringLiteral("this machine fell behind by itself: ") + shown));
    QVERIFY2(f.generatorBehind == behind, qPrintable(shown));
    // Everything due within the time was offered, late or not.
    QVERIFY2(f.sent == 2000, qPrintable(shown));
}

namespace {

struct Window
{
    ProgramServer program;
    Window()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.process.setProcessEnvironment(env);
        program.process.start(QStringLiteral(RFIDTOOL_PATH), QStringList());
    }
};

// rfidsim to its end: its exit code, JSON lines and error output.
struct SimRun
{
    int code = -1;
    QList<QJsonObject> lines;
    QByteArray out, err;
    QJsonObject last(const char *event) const
    {
        for (int i = lines.size() - 1; i >= 0; --i)
            if (lines.at(i).value("event").toString() == QLatin1String(event))
                return lines.at(i);
        return {};
    }
};

SimRun rfidsim(const QStringList &args, const QByteArray &input = QByteArray(), int waitMs = kWait)
{
    QProcess sim;
    sim.start(QStringLiteral(RFIDSIM_PATH), args);
    if (!input.isNull()) {
        sim.write(input);
        sim.closeWriteChannel();
    }
    SimRun r;
    r.code = finishedCode(sim, waitMs);
    r.out = sim.readAllStandardOutput();
    r.err = sim.readAllStandardError();
    r.lines = jsonLines(r.out);
    return r;
}

// The reports of a capture as (reader, kind, card), sorted.
QStringList capturedReports(const QString &path)
{
    QString error;
    const std::optional<ReplayCapture> c = readReplayCapture(path, &error);
    if (!c)
        return {error};
    QStringList out;
    for (const ScriptedReport &r : c->reports) {
        // The card as typed: its four bytes, low byte first.
        QByteArray card(4, '\0');
        for (int i = 0; i < 4; ++i)
            card[i] = char(r.card >> (8 * i) & 0xFF);
        out << QStringLiteral("%1 %2 %3")
                   .arg(c->readers.at(int(r.reader)).deviceNo)
                   .arg(r.kind, 2, 16, QLatin1Char('0'))
                   .arg(QString::fromLatin1(card.toHex()));
    }
    out.sort();
    return out;
}

} // namespace

// The offered rate moves along the ramp, and the server under it keeps up:
// each second sends what the ramp had due in it, within a second's noise.
void TestLoadTest::stagesFollowTheRamp()
{
    Window window;
    QVERIFY(window.program.process.waitForStarted());
    QVERIFY(QTest::qWaitFor([] { return udpPortBound(39169); }, kWait));
    const SimRun run = rfidsim({"--reader", "127.0.1.1-127.0.1.8", "--host", "127.0.0.1:39169", "--stages",
                                "2s:600,1s:600,1s:0", "--json"});
    const QJsonObject summary = run.last("load_summary");
    const QByteArray shown = QJsonDocument(summary).toJson(QJsonDocument::Compact);
    QVERIFY2(run.code == 0, (run.out + run.err).constData());
    QCOMPARE(summary.value("settings").toObject().value("stages").toString(), QStringLiteral("2s:600,1s:600,1s:0"));
    // 150, 450, 600, 300 due in the four seconds of the ramp.
    const double expected[] = {150, 450, 600, 300};
    int seconds = 0;
    for (const QJsonObject &second : run.lines) {
        if (second.value("event").toString() != QLatin1String("load_progress") || seconds >= 4)
            continue;
        const double sent = second.value("sent").toDouble();
        QVERIFY2(std::abs(sent - expected[seconds]) <= 0.05 * expected[seconds] + 10,
                 qPrintable(QStringLiteral("second %1: sent %2, the ramp had %3 due\n%4")
                                .arg(seconds + 1).arg(sent).arg(expected[seconds]).arg(QString::fromUtf8(shown))));
        ++seconds;
    }
    QCOMPARE(seconds, 4);
    QVERIFY2(std::abs(summary.value("sent").toDouble() - 1500) <= 15, shown.constData());
}

// A server that stops answering above 3,000 reports a second: the limit
// found lies within 10 % below it, with a run that passed and one above
// that failed.
void TestLoadTest::findsTheLimit()
{
    FaultyServer server(Fault::Above3000);
    const SimRun run = rfidsim({"--reader", "127.0.1.1-127.0.1.8", "--host", kHost, "--find-limit", "--load", "1000",
                                "--seconds", "1.5", "--settle", "0.3", "--ack-timeout", "500", "--repeat-ms", "200",
                                "--json"},
                               QByteArray(), 4 * kWait);
    const QJsonObject summary = run.last("limit_summary");
    // The runs, as the search saw them.
    QByteArray shown;
    for (const QJsonObject &o : run.lines)
        if (o.value("event").toString() == QLatin1String("limit_step"))
            shown += QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    shown += "limit " + QByteArray::number(summary.value("limit").toDouble());
    QVERIFY2(run.code == 0, (run.out + run.err).constData());
    const double limit = summary.value("limit").toDouble();
    QVERIFY2(limit >= 2700 && limit <= 3000, shown.constData());
    QVERIFY2(summary.value("failed_rate").toDouble() > limit, shown.constData());
    QCOMPARE(summary.value("passed").toObject().value("verdict").toString(), QStringLiteral("pass"));
    QCOMPARE(summary.value("failed").toObject().value("verdict").toString(), QStringLiteral("fail"));
    int steps = 0;
    for (const QJsonObject &o : run.lines)
        steps += o.value("event").toString() == QLatin1String("limit_step");
    QCOMPARE(steps, summary.value("runs").toInt());
}

// Nobody listens: every run of the search fails, and none of them claims a
// latency; the p99 lies among the unanswered, null as in the summary.
void TestLoadTest::limitStepsOfADeadServer()
{
    const SimRun run = rfidsim({"--reader", "127.0.1.1", "--host", kHost, "--find-limit", "--load", "4", "--seconds",
                                "0.5", "--settle", "0", "--ack-timeout", "200", "--repeat-ms", "100", "--json"});
    QCOMPARE(run.code, 1);
    int steps = 0;
    for (const QJsonObject &o : run.lines) {
        if (o.value("event").toString() != QLatin1String("limit_step"))
            continue;
        ++steps;
        const QByteArray shown = QJsonDocument(o).toJson(QJsonDocument::Compact);
        QVERIFY2(o.value("verdict").toString() == QLatin1String("fail") && o.value("ack_p99_us").isNull(),
                 shown.constData());
    }
    QVERIFY(steps >= 1);
}

// A session of simulated readers and the window, captured, then replayed
// against the window: the same reports, kinds and cards, and a pass; against
// a server that never answers on the display: reply-missing.
void TestLoadTest::replay()
{
    QTemporaryDir dir;
    const QString session = dir.filePath(QStringLiteral("session.pcap"));
    const QString again = dir.filePath(QStringLiteral("again.pcap"));
    Window window;
    QVERIFY(window.program.process.waitForStarted());
    QVERIFY(QTest::qWaitFor([] { return udpPortBound(39169); }, kWait));
    const SimRun readers = rfidsim({"--reader", "127.0.0.5-6", "--capture", session},
                                   "ic 11223344\nwait 150\nremove\n@2 id 0A0B0C0D\nwait 150\n@2 remove\n"
                                   "ic 55667788\nwait 150\nremove\n@2 ic 99AABBCC\nwait 400\nquit\n");
    QCOMPARE(readers.code, 0);
    const QStringList original = capturedReports(session);
    QCOMPARE(original.size(), 7);   // four card reads, three leaves: each once, repeats left out
    QStringList cards;
    for (const QString &r : original)
        cards << r.section(QLatin1Char(' '), 2);
    cards.removeDuplicates();
    cards.sort();
    QCOMPARE(cards, (QStringList{"0a0b0c0d", "11223344", "55667788", "99aabbcc"}));

    const SimRun run = rfidsim({"--replay", session, "--speed", "2", "--host", "127.0.0.1:39169", "--json",
                                "--capture", again});
    const QJsonObject summary = run.last("load_summary");
    const QByteArray shown = QJsonDocument(summary).toJson(QJsonDocument::Compact);
    QVERIFY2(run.code == 0, (run.out + run.err).constData());
    QCOMPARE(summary.value("sent").toInt(), 7);
    const QJsonObject kinds = summary.value("sent_kinds").toObject();
    QVERIFY2(kinds.value("C1").toInt() == 3 && kinds.value("D1").toInt() == 1 && kinds.value("CF").toInt() == 2
                 && kinds.value("DF").toInt() == 1,
             shown.constData());
    QCOMPARE(capturedReports(again), original);

    FaultyServer mute(Fault::NeverReplies);
    const SimRun failed = rfidsim({"--replay", session, "--speed", "max", "--host", kHost, "--json"});
    const QJsonObject verdict = failed.last("load_summary");
    QCOMPARE(failed.code, 1);
    QCOMPARE(verdict.value("verdict").toString(), QStringLiteral("fail"));
    QCOMPARE(verdict.value("violations").toObject().value("reply-missing").toInt(), 4);
    // As fast as possible, every report is due when it leaves: offered as sent.
    const QByteArray said = QJsonDocument(verdict).toJson(QJsonDocument::Compact);
    QVERIFY2(std::abs(verdict.value("offered_rate").toDouble() - verdict.value("achieved_rate").toDouble())
                 <= 0.01 * verdict.value("achieved_rate").toDouble(),
             said.constData());
    double offered = 0;
    for (const QJsonValue &second : verdict.value("series").toArray())
        offered += second.toObject().value("offered").toDouble();
    QVERIFY2(offered == 7, said.constData());
}

void TestLoadTest::replayRefusals_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    // A capture's header (nanoseconds, raw IPv4), then records.
    const QByteArray header = QByteArray::fromHex("4d3cb2a1020004000000000000000000ffff000065000000");
    const auto record = [](const QByteArray &payload, quint16 sourcePort) {
        QByteArray ip = QByteArray::fromHex("45000000000000004011000005000008" "0100007f");
        ip[2] = char((28 + payload.size()) >> 8);
        ip[3] = char((28 + payload.size()) & 0xFF);
        QByteArray udp(8, '\0');
        udp[0] = char(sourcePort >> 8);
        udp[1] = char(sourcePort & 0xFF);
        udp[2] = char(0x99);
        udp[3] = char(0x01);
        udp[4] = char((8 + payload.size()) >> 8);
        udp[5] = char((8 + payload.size()) & 0xFF);
        const QByteArray packet = ip + udp + payload;
        QByteArray r(16, '\0');
        r[8] = r[12] = char(packet.size());
        return r + packet;
    };
    QTest::newRow("not a capture") << QByteArray("time,reader,card\n") << "not a capture file, or a damaged one";
    QTest::newRow("cut in the middle of a packet")
        << (header + record(QByteArray::fromHex("c10d00050100007f0001443322110000"), 39169)).left(60)
        << "damaged after 0 packet(s)";
    QTest::newRow("another protocol") << header + record("GET / HTTP/1.0\r\n", 5353) << "a capture of another protocol";
    QTest::newRow("only a search") << header + record(QByteArray::fromHex("a6"), 40000)
                                   << "but no card report from a reader";
    QTest::newRow("no UDP at all") << header << "holds no UDP datagram";
}

// Captures that cannot be replayed are refused with a message that says why,
// before any socket is opened.
void TestLoadTest::replayRefusals()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.pcap"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(file) == file.size());
    f.close();
    const SimRun run = rfidsim({"--replay", path});
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(message.toUtf8()) && run.err.contains("rfidsim: --replay: "), run.err.constData());
}

// The page of a run and of a merge: both charts as SVG and the verdict,
// read back as the XML it is.
void TestLoadTest::reportPage()
{
    QTemporaryDir dir;
    FaultyServer server(Fault::None);
    QStringList summaries;
    for (const char *readers : {"127.0.1.1-127.0.1.4", "127.0.1.5-127.0.1.8"}) {
        const QString page = dir.filePath(QStringLiteral("run%1.html").arg(summaries.size()));
        const SimRun run = rfidsim({"--reader", readers, "--host", kHost, "--load", "200", "--seconds", "1.5",
                                    "--json", "--report", page});
        QVERIFY2(run.code == 0, (run.out + run.err).constData());
        const QString json = dir.filePath(QStringLiteral("run%1.json").arg(summaries.size()));
        QFile out(json);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(run.out) == run.out.size());
        summaries << json;
    }
    const SimRun merged = rfidsim(QStringList{"--merge"} + summaries + QStringList{"--report", dir.filePath("merged.html")});
    QVERIFY2(merged.code == 0, (merged.out + merged.err).constData());
    for (const QString &name : {QStringLiteral("run0.html"), QStringLiteral("merged.html")}) {
        QFile page(dir.filePath(name));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&page);
        QStringList charts, verdicts;
        QString figure;
        int lines = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString id = xml.attributes().value("id").toString();
            if (xml.name() == QLatin1String("figure"))
                figure = id;
            if (xml.name() == QLatin1String("svg") && !figure.isEmpty())
                charts << figure;
            if ((xml.name() == QLatin1String("path") || xml.name() == QLatin1String("polyline")) && !figure.isEmpty())
                ++lines;
            if (xml.name() == QLatin1String("p") && xml.attributes().value("class") == QLatin1String("verdict"))
                verdicts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
            // Nothing is fetched to show it.
            for (const char *link : {"src", "href"})
                QVERIFY2(!xml.attributes().value(link).startsWith(QLatin1String("http")), qPrintable(name));
        }
        QVERIFY2(!xml.hasError(), qPrintable(name + ": " + xml.errorString()));
        QCOMPARE(charts, (QStringList{"run1-seconds", "run1-spectrum"}));
        QVERIFY2(lines > 10, qPrintable(name));
        QCOMPARE(verdicts.size(), 1);
        QVERIFY2(verdicts.first().startsWith(QLatin1String("PASS")), qPrintable(verdicts.first()));
    }
}

void TestLoadTest::refusedRunsLeaveFilesAlone_data()
{
    QTest::addColumn<QStringList>("args");     // %1: a directory of its own
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("file");         // what was there before ("" for nothing) must stay so
    QTest::addColumn<QString>("before");
    const QStringList load{"--host", kHost, "--load", "10", "--seconds", "0.2"};
    QTest::newRow("--report, then a word too many")
        << QStringList{"--reader", "127.0.1.1", "--report", "%1/page.html", "extra"} + load << 2 << "page.html" << "";
    QTest::newRow("--hgrm over an earlier run's, a reader that cannot bind")
        << QStringList{"--reader", "192.0.2.1", "--hgrm", "%1/ack.hgrm"} + load << 3 << "ack.hgrm" << "earlier\n";
    QTest::newRow("... the replies' beside it") << QStringList{"--reader", "192.0.2.1", "--hgrm", "%1/ack.hgrm"} + load
                                                << 3 << "ack-replies.hgrm" << "";
}

// A run refused, or ended before it ran, neither makes nor empties the
// files it was to write.
void TestLoadTest::refusedRunsLeaveFilesAlone()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, file);
    QFETCH(QString, before);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    if (!before.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(before.toUtf8()) == before.size());
    }
    for (QString &a : args)
        a.replace(QLatin1String("%1"), dir.path());
    const SimRun run = rfidsim(args);
    QVERIFY2(run.code == code, (run.out + run.err).constData());
    QFile f(path);
    if (before.isEmpty()) {
        QVERIFY2(!f.exists(), qPrintable(path));
    } else {
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), before);
    }
}

QTEST_MAIN(TestLoadTest)
#include "tst_app_loadtest.moc"
