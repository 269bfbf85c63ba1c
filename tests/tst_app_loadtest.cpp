// rfidsim --load against servers, in the isolated network namespace: the
// window (offscreen) and rfidctl listen keep every rule and pass; small
// servers written here, each wrong in one way, fail with exactly that rule
// counted. One table, one row a server.
#include "net/udpendpoint.h"
#include "testing/isolation.h"
#include "testing/simprocess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int kWait = 60000;

// How a server under test here goes wrong.
enum class Fault {
    None,            // acknowledges every report and answers every card read
    WrongAckByte,    // acknowledges with 96 instead of 69
    ForgetsRepeats,  // acknowledges a header only the first time it comes
    NeverReplies,    // acknowledges, never answers on the display
    Stalls,          // answers nothing for 1.5 s in the middle, then its backlog
    Stray,           // also sends something that answers nothing
};

// A server in this process: the reports it gets, and its answers made of
// their bytes (the acknowledgement and the window's reply, by hand: this is
// the independent side of the test).
class FaultyServer : public QObject
{
public:
    explicit FaultyServer(Fault fault) : m_fault(fault)
    {
        const BindResult bound = openBoundSocket(QStringLiteral("127.0.0.1"), 39171, kNonBlocking);
        m_fd = bound.fd;
        m_note = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_note.get(), &QSocketNotifier::activated, this, [this] { read(); });
        if (fault == Fault::Stalls) {
            QTimer::singleShot(800, this, [this] { m_stalled = true; });
            QTimer::singleShot(2300, this, [this] {
                m_stalled = false;
                read();
            });
        }
    }

    ~FaultyServer() override
    {
        m_note.reset();
        closeSocket(m_fd);
    }

private:
    void read()
    {
        if (m_stalled)
            return;   // what comes meanwhile waits in the socket's queue
        char buffer[1024];
        Destination from;
        for (;;) {
            const int n = receiveDatagram(m_fd, buffer, sizeof buffer, &from);
            if (n < 0)
                return;
            const QByteArray r(buffer, n);
            if (r.size() < 14)
                continue;
            const quint8 kind = quint8(r.at(0));
            QByteArray ack = r.left(9);
            ack[0] = char(m_fault == Fault::WrongAckByte ? 0x96 : 0x69);
            const bool repeat = m_seen.contains(r.left(9));
            m_seen.insert(r.left(9));
            if (!(m_fault == Fault::ForgetsRepeats && repeat))
                sendDatagram(m_fd, ack, from);
            if (m_fault == Fault::Stray)
                sendDatagram(m_fd, QByteArray::fromHex("4D42"), from);
            // A card read (C1: card at 10, D1: at 9) gets the card number on the display.
            if ((kind == 0xC1 || kind == 0xD1) && m_fault != Fault::NeverReplies && !repeat) {
                const int at = kind == 0xC1 ? 10 : 9;
                quint32 card = 0;
                for (int i = 3; i >= 0; --i)
                    card = card << 8 | quint8(r.at(at + i));
                QByteArray reply = QByteArray::fromHex("5A") + r.mid(5, 2) + QByteArray::fromHex("0014");
                reply += QByteArray::fromHex("BFA8BAC53A") + QByteArray::number(card).rightJustified(10, '0');
                reply += QByteArray("  2026-12-16 12:00   ");
                sendDatagram(m_fd, reply, from);
            }
        }
    }

    Fault m_fault;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_note;
    QSet<QByteArray> m_seen;
    bool m_stalled = false;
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

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestLoadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { requireIsolatedNetwork("tst_app_loadtest"); }
    void servers_data();
    void servers();
};

void TestLoadTest::servers_data()
{
    QTest::addColumn<QString>("server");       // "window", "listen", or a server here
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QStringList>("args");     // more for rfidsim
    QTest::addColumn<QStringList>("broken");   // the rules that must be counted; all others 0
    QTest::addColumn<bool>("behind");          // the generator cannot keep the rate asked

    QTest::newRow("the window") << "window" << Fault::None << QStringList() << QStringList() << false;
    QTest::newRow("rfidctl listen") << "listen" << Fault::None << QStringList() << QStringList() << false;
    QTest::newRow("a sound server") << "here" << Fault::None << QStringList() << QStringList() << false;
    QTest::newRow("a wrong acknowledgement byte") << "here" << Fault::WrongAckByte << QStringList()
                                                  << QStringList{"ack-bytes"} << false;
    QTest::newRow("forgets repeats") << "here" << Fault::ForgetsRepeats << QStringList{"--mix", "c1=50,cf=50,repeat=20"}
                                     << QStringList{"repeat-not-acked"} << false;
    QTest::newRow("never replies") << "here" << Fault::NeverReplies << QStringList() << QStringList{"reply-missing"} << false;
    QTest::newRow("... which it need not") << "here" << Fault::NeverReplies << QStringList{"--no-expect-reply"}
                                           << QStringList() << false;
    QTest::newRow("stalls for a second and a half") << "here" << Fault::Stalls << QStringList{"--seconds", "3"}
                                                    << QStringList{"ack-missing"} << false;
    QTest::newRow("sends what answers nothing") << "here" << Fault::Stray << QStringList() << QStringList{"stray"} << false;
    // Asked far more than it can offer: it still ends on time, with what it
    // could not send unsent, and blames itself rather than the server.
    QTest::newRow("asked more than the generator offers")
        << "here" << Fault::None << QStringList{"--load", "10000000", "--seconds", "1"} << QStringList() << true;
}

void TestLoadTest::servers()
{
    QFETCH(QString, server);
    QFETCH(Fault, fault);
    QFETCH(QStringList, args);
    QFETCH(QStringList, broken);
    QFETCH(bool, behind);

    std::unique_ptr<FaultyServer> here;
    ProgramServer program;
    QString host = QStringLiteral("127.0.0.1:39171");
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
    QTest::qWait(server == QLatin1String("here") ? 0 : 1500);   // until the program has bound its port

    QProcess sim;
    sim.start(QStringLiteral(RFIDSIM_PATH), QStringList{"--reader", "127.0.1.1-127.0.1.8", "--host", host, "--load",
                                                        "300", "--seconds", "2", "--json"}
                                                + args);
    QVERIFY(QTest::qWaitFor([&] { return sim.state() == QProcess::NotRunning; }, kWait));
    const QList<QByteArray> lines = sim.readAllStandardOutput().trimmed().split('\n');
    const QJsonObject summary = QJsonDocument::fromJson(lines.last()).object();
    QCOMPARE(summary.value("event").toString(), QStringLiteral("load_summary"));
    QVERIFY2(summary.value("generator_behind").toBool() == behind, lines.last().constData());
    if (behind) {
        QVERIFY2(summary.value("sent").toDouble() < 10000000 && summary.value("seconds").toDouble() < 1.1,
                 lines.last().constData());
        QCOMPARE(summary.value("verdict").toString(), QStringLiteral("fail"));
        QCOMPARE(sim.exitCode(), 1);
        return;
    }
    QVERIFY(summary.value("sent").toDouble() >= 0.95 * 300 * summary.value("seconds").toDouble());

    const QJsonObject violations = summary.value("violations").toObject();
    QCOMPARE(violations.size(), 6);
    for (auto it = violations.begin(); it != violations.end(); ++it) {
        const bool expected = broken.contains(it.key());
        QVERIFY2((it.value().toDouble() > 0) == expected,
                 qPrintable(QStringLiteral("%1: %2\n%3").arg(it.key()).arg(it.value().toDouble()).arg(QString::fromUtf8(lines.last()))));
    }
    QCOMPARE(summary.value("verdict").toString(), broken.isEmpty() ? QStringLiteral("pass") : QStringLiteral("fail"));
    QCOMPARE(sim.exitCode(), broken.isEmpty() ? 0 : 1);
}

QTEST_MAIN(TestLoadTest)
#include "tst_app_loadtest.moc"
