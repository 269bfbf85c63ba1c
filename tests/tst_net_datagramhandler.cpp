// The listener's handling of one datagram after another, against a local
// SharedState and a RecordingOutlet: no socket, no window, a fixed clock.
// Each row is a sequence of datagrams (repeats, new reports, failures and
// what follows them) and what each one does beyond the two events every
// datagram gets.
#include "testing/recordingoutlet.h"

#include "net/datagramhandler.h"
#include "net/sharedstate.h"
#include "protocol/texts.h"
#include "protocol/wire.h"

#include <QtTest>

namespace {

const Destination kA{QStringLiteral("192.168.1.228"), 39169};
const Destination kB{QStringLiteral("192.168.1.50"), 40000};
const QString kTime = QStringLiteral("2024-03-05 09:05");

const Destination &peerNamed(const QString &name)
{
    return name == QLatin1String("B") ? kB : kA;
}

QByteArray ackOf(const QByteArray &r) { return QByteArray(1, char(0x69)) + r.mid(1, 8); }

// One token a effect, so that a row reads as what the operator and the
// reader see: "ack>A" (the acknowledgement of this datagram, to A, with its
// send line), "reply>A" (the automatic reply and its line), "log", "restart",
// "devno", "sector", "row". A send whose line is missing or wrong, or an
// acknowledgement of other bytes, shows as "bad ...".
QStringList tokens(const QList<RecordedEffect> &effects, const QByteArray &datagram)
{
    QStringList out;
    for (int i = 0; i < effects.size(); ++i) {
        const RecordedEffect &e = effects.at(i);
        switch (e.kind) {
        case RecordedEffect::Send: {
            const bool lineFollows = i + 1 < effects.size() && effects.at(i + 1).kind == RecordedEffect::Line
                                     && effects.at(i + 1).text == sendLogLine(e.to, e.frame);
            const QString to = e.to == kB ? QStringLiteral("B") : QStringLiteral("A");
            QString token;
            if (quint8(e.frame.at(0)) == 0x69)
                token = e.frame == ackOf(datagram) ? QStringLiteral("ack>") + to : QStringLiteral("bad ack");
            else if (quint8(e.frame.at(0)) == 0x5A)
                token = QStringLiteral("reply>") + to;
            else
                token = QStringLiteral("bad send");
            out << (lineFollows ? token : QStringLiteral("bad ") + token);
            if (lineFollows)
                ++i;
            break;
        }
        case RecordedEffect::Line:
            out << QStringLiteral("line");
            break;
        case RecordedEffect::Event:
            switch (e.code) {
            case 2: out << (e.text == Texts::restartLine() ? QStringLiteral("restart") : QStringLiteral("log")); break;
            case 3: out << QStringLiteral("row"); break;
            case 4: out << QStringLiteral("devno"); break;
            case 5: out << QStringLiteral("sector"); break;
            default: out << QStringLiteral("event %1").arg(e.code); break;
            }
            break;
        }
    }
    return out;
}

const QString kC1 = QStringLiteral("C1C0A801E4010007000001020304A1B2");
const QString kC1Next = QStringLiteral("C1C0A801E4010008000001020304A1B2");
const QString kCF = QStringLiteral("CFC0A801E40100070000000102030401");
// A C5 with result 12: one line when dispatched, never acknowledged then.
const QString kC5 = QStringLiteral("C5C0A801E4010001" "01020304050C");
const QString kC5Other = QStringLiteral("C5C0A801E4010002" "01020304050C");
// Two packets of one sector data transfer.
const QString kC3First = QStringLiteral("C3C0A801E40100" "01" "00" "02" "00" "01" "01020304") + QString(96, QLatin1Char('1'));
const QString kC3Second = QStringLiteral("C3C0A801E40100" "02" "00" "02" "01" "01") + QStringLiteral("01020304")
                          + QString(96, QLatin1Char('2'));

} // namespace

class TstNetDatagramHandler : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data();
    void sequences();
    void cardReadUsesTheWindowsReplySettings();
    void policy_data();
    void policy();
};

// steps: "A:<hex>" or "B:<hex>" receives a datagram from that sender; "R"
// resets LastBuf as the operator's actions do. effects: for each datagram, its
// tokens joined by blanks. failSendsFrom: sends from this index on are refused.
void TstNetDatagramHandler::sequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("effects");
    QTest::addColumn<int>("failSendsFrom");
    QTest::addColumn<QString>("lastBuf");

    const QString head = QStringLiteral("C0A801E401000700");
    auto row = [](const char *name, const QStringList &steps, const QStringList &effects, int failFrom = -1,
                  const QString &lastBuf = QString()) {
        QTest::newRow(name) << steps << effects << failFrom << lastBuf;
    };

    // Too short to be a report: shown only, LastBuf untouched.
    row("empty", {"A:"}, {""}, -1, "000000000000000000");
    row("8 bytes", {"A:C1C1C1C1C1C1C1C1"}, {""}, -1, "000000000000000000");
    // Nine bytes: every kind is dispatched; only the address report fits.
    row("9 bytes, address report", {"A:F3" + head}, {""}, -1, "F3" + head);
    row("9 bytes, device information", {"A:F2" + head}, {"restart"});
    row("9 bytes, sector data", {"A:C3" + head}, {"restart"});
    row("9 bytes, sector read reply", {"A:C5" + head}, {"restart"});
    row("9 bytes, sector write reply", {"A:CD" + head}, {"restart"});
    row("9 bytes, IC card: acknowledged, then fails", {"A:C1" + head}, {"ack>A restart"});
    row("9 bytes, ID card", {"A:D1" + head}, {"ack>A restart"});
    row("9 bytes, IC card leave", {"A:CF" + head}, {"ack>A restart"});
    row("9 bytes, ID card leave", {"A:DF" + head}, {"ack>A restart"});
    // An unknown kind is remembered, and acknowledged when it repeats.
    row("unknown kind twice", {"A:12" + head, "A:12" + head}, {"", "ack>A"}, -1, "12" + head);
    // Repeats count against the last report dispatched only.
    row("A B A: all dispatched", {"A:" + kC5, "A:" + kC5Other, "A:" + kC5}, {"log", "log", "log"});
    row("A A A: dispatched once", {"A:" + kC5, "A:" + kC5, "A:" + kC5}, {"log", "ack>A", "ack>A"});
    row("nine zero bytes at start repeat LastBuf", {"A:000000000000000000AA"}, {"ack>A"});
    row("same header from another sender", {"A:" + kC5, "B:" + kC5}, {"log", "ack>B"});
    row("repeat after a reset is new", {"A:" + kC5, "R", "A:" + kC5}, {"log", "log"});
    row("device information repeated", {"A:" + QStringLiteral("F2") + head + QString(60, QLatin1Char('0')),
                                          "A:" + QStringLiteral("F2") + head + QString(60, QLatin1Char('0'))},
        {"row devno log log", "ack>A"});
    // Card reports: acknowledged first; a read is answered, a leave is not.
    row("card read", {"B:" + kC1}, {"ack>B devno log reply>B"});
    row("card leave", {"A:" + kCF}, {"ack>A log devno"});
    row("card read repeated", {"A:" + kC1, "A:" + kC1}, {"ack>A devno log reply>A", "ack>A"});
    // A failure keeps what was done before it; the next datagram is handled as usual.
    row("cut card report, its repeat, the next one",
        {"A:" + kC1.left(26), "A:" + kC1.left(26), "A:" + kC1Next},
        {"ack>A restart", "ack>A", "ack>A devno log reply>A"});
    row("reply refused", {"A:" + kC1}, {"ack>A devno log restart"}, 1);
    row("acknowledgement refused, then a repeat", {"A:" + kC1, "A:" + kC1}, {"restart", "restart"}, 0);
    // A transfer in two packets shows once it is complete.
    row("sector data in two packets", {"A:" + kC3First, "A:" + kC3Second}, {"", "log sector"});
    // A packet too short for the two units it announces fails, yet what it
    // holds (one unit) stays in the transfer, which the next packet completes.
    row("sector data cut short keeps what it holds",
        {"A:" + kC3First.left(22) + QStringLiteral("02") + kC3First.mid(24), "A:" + kC3Second},
        {"restart", "log sector"});
}

void TstNetDatagramHandler::sequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, effects);
    QFETCH(int, failSendsFrom);
    QFETCH(QString, lastBuf);

    SharedState state;
    RecordingOutlet out;
    out.failSendsFrom = failSendsFrom;
    DatagramHandler handler(state, out);
    handler.setClock([] { return kTime; });

    QStringList got;
    for (const QString &step : steps) {
        if (step == QLatin1String("R")) {
            state.resetLastBuf();
            continue;
        }
        const Destination &from = peerNamed(step.section(QLatin1Char(':'), 0, 0));
        const QByteArray d = QByteArray::fromHex(step.section(QLatin1Char(':'), 1).toLatin1());
        const int before = out.effects.size();
        handler.handle(d, from);
        const QList<RecordedEffect> all = out.effects.mid(before);
        // Every datagram first names its sender and shows its bytes.
        QVERIFY(all.size() >= 2);
        QCOMPARE(all.at(0).describe(), QStringLiteral("event 1: ") + from.text());
        QCOMPARE(all.at(1).text, receiveLogLine(from, d));
        got << tokens(all.mid(2), d).join(QLatin1Char(' '));
    }
    QCOMPARE(got, effects);
    if (!lastBuf.isEmpty())
        QCOMPARE(state.LastBuf.toHex().toUpper(), lastBuf.toLatin1());
}

void TstNetDatagramHandler::cardReadUsesTheWindowsReplySettings()
{
    SharedState state;
    RecordingOutlet out;
    DatagramHandler handler(state, out);
    handler.setClock([] { return kTime; });
    state.replyBeepPattern = 3;
    state.replyDisplayDelay = 99;
    handler.handle(QByteArray::fromHex(kC1.toLatin1()), kB);
    const QByteArray reply = out.sends().value(1).frame;
    QCOMPARE(reply.size(), 41);
    QCOMPARE(reply.left(5), QByteArray::fromHex("5A0100" "03" "63"));
    QVERIFY(reply.endsWith(":0067305985  2024-03-05 09:05   "));
    QCOMPARE(out.sends().value(1).to, kB);
}

// A passive watcher: what is left of a card read and of its repeat when the
// handler may not acknowledge or may not reply.
void TstNetDatagramHandler::policy_data()
{
    QTest::addColumn<bool>("acknowledge");
    QTest::addColumn<bool>("autoReply");
    QTest::addColumn<QStringList>("effects");
    QTest::newRow("window") << true << true << QStringList{"ack>A devno log reply>A", "ack>A"};
    QTest::newRow("no reply") << true << false << QStringList{"ack>A devno log", "ack>A"};
    QTest::newRow("no ack") << false << true << QStringList{"devno log reply>A", ""};
    QTest::newRow("passive") << false << false << QStringList{"devno log", ""};
}

void TstNetDatagramHandler::policy()
{
    QFETCH(bool, acknowledge);
    QFETCH(bool, autoReply);
    QFETCH(QStringList, effects);
    SharedState state;
    RecordingOutlet out;
    DatagramHandler handler(state, out);
    handler.setClock([] { return kTime; });
    handler.setPolicy({acknowledge, autoReply});
    const QByteArray d = QByteArray::fromHex(kC1.toLatin1());
    QStringList got;
    for (const DatagramHandler::Fate fate : {DatagramHandler::Fate::Dispatched, DatagramHandler::Fate::Repeat}) {
        const int before = out.effects.size();
        const DatagramHandler::Outcome outcome = handler.handle(d, kA);
        QCOMPARE(outcome.fate, fate);
        QVERIFY(outcome.ok);
        got << tokens(out.effects.mid(before + 2), d).join(QLatin1Char(' '));
    }
    QCOMPARE(got, effects);
}

QTEST_APPLESS_MAIN(TstNetDatagramHandler)
#include "tst_net_datagramhandler.moc"
