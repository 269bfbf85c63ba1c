// The listener's handling of one datagram after another, through its own
// handler and carrying out (testing/dispatch.h): no socket, no window, a
// fixed clock. Each row is a sequence of datagrams (repeats, new reports of
// every kind, failures and what follows them), the policy and the refused
// sends, and what each datagram does beyond the two effects every datagram
// starts with.
#include "testing/dispatch.h"

#include "protocol/cardreports.h"
#include "protocol/texts.h"
#include "protocol/wire.h"

#include <QtTest>

namespace {

const Destination kA{QStringLiteral("192.168.1.228"), 39169};
const Destination kB{QStringLiteral("192.168.1.50"), 40000};

const Destination &peerNamed(const QString &name)
{
    return name == QLatin1String("B") ? kB : kA;
}

QByteArray ackOf(const QByteArray &r) { return QByteArray(1, char(0x69)) + r.mid(1, 8); }

// One token an effect, so that a row reads as what the operator and the
// reader see: "ack>A" (the acknowledgement of this datagram, to A, with its
// send line), "reply>A" (the automatic reply and its line), "card" (the
// datagram's decoded card line), "log" (any other line), "restart",
// "devno=NNNNN", "sector", "row". A send whose line is missing or wrong, or
// an acknowledgement of other bytes, shows as "bad ...".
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
            case 2:
                if (e.text == Texts::restartLine())
                    out << QStringLiteral("restart");
                else if (e.text == cardReportLine(datagram))
                    out << QStringLiteral("card");
                else
                    out << QStringLiteral("log");
                break;
            case 3: out << QStringLiteral("row"); break;
            case 4: out << QStringLiteral("devno=") + e.text; break;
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
const QString kD1 = QStringLiteral("D1C0A801E401000700010203045501");
const QString kCF = QStringLiteral("CFC0A801E40100070000000102030401");
const QString kDF = QStringLiteral("DFC0A801E40100070000000102030401");
const QString kF2 = QStringLiteral("F2C0A801E4FFFFFF0001990100C0A80101001122334455C0A8016466778899AABB022512345678"
                                   "A1B2C3D4E5F60708");
const QString kF3 = QStringLiteral("F3C0A8016400000000000000");
// A C5 with result 12: one line when dispatched, never acknowledged then.
const QString kC5 = QStringLiteral("C5C0A801E4010001" "01020304050C");
const QString kC5Other = QStringLiteral("C5C0A801E4010002" "01020304050C");
// A C5 with result 0 and its 48 bytes; the same one short of one byte.
const QString kC5Read = QStringLiteral("C5C0A801E4010001" "010203040500") + QString(96, QLatin1Char('A'));
const QString kCD = QStringLiteral("CD3DC0A801E4010077010203046600");
// Two packets of one sector data transfer.
const QString kC3First = QStringLiteral("C3C0A801E40100" "01" "00" "02" "00" "01" "01020304") + QString(96, QLatin1Char('1'));
const QString kC3Second = QStringLiteral("C3C0A801E40100" "02" "00" "02" "01" "01") + QStringLiteral("01020304")
                          + QString(96, QLatin1Char('2'));

DatagramHandler::Policy policyNamed(const QString &name)
{
    DatagramHandler::Policy p;
    p.acknowledge = name != QLatin1String("no ack") && name != QLatin1String("passive");
    p.autoReply = name != QLatin1String("no reply") && name != QLatin1String("passive");
    return p;
}

} // namespace

class TstNetDatagramHandler : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data();
    void sequences();
    void cardReadUsesTheWindowsReplySettings();
    void decodesWhatItDispatches_data();
    void decodesWhatItDispatches();
};

// steps: "A:<hex>" or "B:<hex>" receives a datagram from that sender; "R"
// resets LastBuf as the operator's actions do. effects: for each datagram, its
// tokens joined by blanks. policy: "window", "no reply", "no ack" or
// "passive". refuseFrom: the sends of each datagram from this one on are
// refused by the socket.
void TstNetDatagramHandler::sequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<int>("refuseFrom");
    QTest::addColumn<QStringList>("effects");
    QTest::addColumn<QString>("lastBuf");

    const QString head = QStringLiteral("C0A801E401000700");
    auto row = [](const char *name, const QStringList &steps, const QStringList &effects, int refuseFrom = -1,
                  const QString &lastBuf = QString(), const char *policy = "window") {
        QTest::newRow(name) << steps << QString::fromLatin1(policy) << refuseFrom << effects << lastBuf;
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
    // A command kind is remembered like any datagram of nine bytes and more.
    row("a command: remembered, nothing more", {"A:5A" + head + "4142"}, {""}, -1, "5A" + head);
    // An unknown kind is remembered, and acknowledged when it repeats.
    row("unknown kind twice", {"A:12" + head, "A:12" + head}, {"", "ack>A"}, -1, "12" + head);
    // Repeats count against the last report dispatched only.
    row("A B A: all dispatched", {"A:" + kC5, "A:" + kC5Other, "A:" + kC5}, {"log", "log", "log"});
    row("A A A: dispatched once", {"A:" + kC5, "A:" + kC5, "A:" + kC5}, {"log", "ack>A", "ack>A"});
    row("nine zero bytes at start repeat LastBuf", {"A:000000000000000000AA"}, {"ack>A"});
    row("same header from another sender", {"A:" + kC5, "B:" + kC5}, {"log", "ack>B"});
    row("repeat after a reset is new", {"A:" + kC5, "R", "A:" + kC5}, {"log", "log"});
    // Device information: the row, the device number, the two explaining
    // lines; never acknowledged, but its repeat is.
    row("device information", {"A:" + kF2}, {"row devno=00001 log log"});
    row("device information repeated", {"A:" + kF2, "A:" + kF2}, {"row devno=00001 log log", "ack>A"});
    row("address report: nothing of its own", {"A:" + kF3}, {""}, -1, kF3.left(18));
    // Card reports: acknowledged first; a read shows its device number, then
    // its line, and is answered; a leave shows its line, then its device
    // number, and is not answered.
    row("IC card read", {"B:" + kC1}, {"ack>B devno=00001 card reply>B"});
    row("ID card read", {"A:" + kD1}, {"ack>A devno=00001 card reply>A"});
    row("IC card leave", {"A:" + kCF}, {"ack>A card devno=00001"});
    row("ID card leave", {"A:" + kDF}, {"ack>A card devno=00001"});
    row("card read repeated", {"A:" + kC1, "A:" + kC1}, {"ack>A devno=00001 card reply>A", "ack>A"});
    // Sector reports: their line, and the sector data they carry; never acknowledged.
    row("sector read reply", {"A:" + kC5Read}, {"log sector"});
    row("sector read reply one byte short", {"A:" + kC5Read.left(kC5Read.size() - 2)}, {"restart"});
    row("sector write reply", {"A:" + kCD}, {"log"});
    // A transfer in two packets shows once it is complete.
    row("sector data in two packets", {"A:" + kC3First, "A:" + kC3Second}, {"", "log sector"});
    // A failure keeps what was done before it; the next datagram is handled as usual.
    row("cut card report, its repeat, the next one",
        {"A:" + kC1.left(26), "A:" + kC1.left(26), "A:" + kC1Next},
        {"ack>A restart", "ack>A", "ack>A devno=00001 card reply>A"});
    // A frame the socket refuses ends its datagram there: what followed it
    // is taken back, and the restart line follows.
    row("reply refused", {"A:" + kC1}, {"ack>A devno=00001 card restart"}, 1);
    row("acknowledgement refused, then a repeat", {"A:" + kC1, "A:" + kC1}, {"restart", "restart"}, 0);
    row("a leave's acknowledgement refused", {"A:" + kCF}, {"restart"}, 0);
    row("a cut report's acknowledgement refused", {"A:" + kC1.left(26)}, {"restart"}, 0);
    // A passive watcher: what is left of a card read and of its repeat.
    row("no reply", {"A:" + kC1, "A:" + kC1}, {"ack>A devno=00001 card", "ack>A"}, -1, QString(), "no reply");
    row("no ack", {"A:" + kC1, "A:" + kC1}, {"devno=00001 card reply>A", ""}, -1, QString(), "no ack");
    row("passive", {"A:" + kC1, "A:" + kC1}, {"devno=00001 card", ""}, -1, QString(), "passive");
    row("passive, a cut report", {"A:" + kC1.left(26)}, {"restart"}, -1, QString(), "passive");
    // A packet too short for the two units it announces fails, yet what it
    // holds (one unit) stays in the transfer, which the next packet completes.
    row("sector data cut short keeps what it holds",
        {"A:" + kC3First.left(22) + QStringLiteral("02") + kC3First.mid(24), "A:" + kC3Second},
        {"restart", "log sector"});
}

void TstNetDatagramHandler::sequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, policy);
    QFETCH(int, refuseFrom);
    QFETCH(QStringList, effects);
    QFETCH(QString, lastBuf);

    Dispatcher dispatch;
    dispatch.handler.setPolicy(policyNamed(policy));
    dispatch.refuseFrom = refuseFrom;

    QStringList got;
    for (const QString &step : steps) {
        if (step == QLatin1String("R")) {
            dispatch.state.resetLastBuf();
            continue;
        }
        const Destination &from = peerNamed(step.section(QLatin1Char(':'), 0, 0));
        const QByteArray d = QByteArray::fromHex(step.section(QLatin1Char(':'), 1).toLatin1());
        const Dispatched out = dispatch(d, from);
        // Every datagram first names its sender and shows its bytes.
        QCOMPARE(out.received.size(), 2);
        QCOMPARE(out.received.at(0).describe(), QStringLiteral("event 1: ") + from.text());
        QCOMPARE(out.received.at(1).text, receiveLogLine(from, d));
        const QStringList t = tokens(out.effects, d);
        got << t.join(QLatin1Char(' '));
        // A datagram fails exactly when it ends with the restart line.
        QCOMPARE(out.ok, !t.contains(QStringLiteral("restart")));
    }
    QCOMPARE(got, effects);
    if (!lastBuf.isEmpty())
        QCOMPARE(dispatch.state.LastBuf.toHex().toUpper(), lastBuf.toLatin1());
}

void TstNetDatagramHandler::cardReadUsesTheWindowsReplySettings()
{
    Dispatcher dispatch;
    dispatch.state.replyBeepPattern = 3;
    dispatch.state.replyDisplayDelay = 99;
    const Dispatched out = dispatch(QByteArray::fromHex(kC1.toLatin1()), kB);
    const QByteArray reply = out.sends().value(1).frame;
    QCOMPARE(reply.size(), 41);
    QCOMPARE(reply.left(5), QByteArray::fromHex("5A0100" "03" "63"));
    QVERIFY(reply.endsWith(":0067305985  2024-03-05 09:05   "));
    QCOMPARE(out.sends().value(1).to, kB);
    QCOMPARE(dispatch.sent.size(), 2);
}

// The frame a datagram decoded to: every report dispatched is decoded once,
// a repeat or a datagram only shown is not, unless the policy asks for all.
void TstNetDatagramHandler::decodesWhatItDispatches_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("decodeAll");
    QTest::addColumn<QString>("decoded");   // one letter a datagram: d decoded and ok, f decoded and faulty, - not decoded
    QTest::newRow("window: a read, its repeat, a short one") << QStringList{kC1, kC1, "C1C0"} << false << "d--";
    QTest::newRow("window: a cut read, a command") << QStringList{kC1.left(26), "5A" + kC1.mid(2)} << false << "f-";
    QTest::newRow("all: a read, its repeat, a short one") << QStringList{kC1, kC1, "C1C0"} << true << "ddf";
    QTest::newRow("all: a command, an empty one") << QStringList{"5A01000014" + QString(68, QLatin1Char('4')), ""}
                                                  << true << "df";
}

void TstNetDatagramHandler::decodesWhatItDispatches()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, decodeAll);
    QFETCH(QString, decoded);
    SharedState state;
    DatagramHandler handler(state);
    DatagramHandler::Policy policy;
    policy.decodeAll = decodeAll;
    handler.setPolicy(policy);
    QString got;
    Handled h;
    for (const QString &step : steps) {
        const QByteArray d = QByteArray::fromHex(step.toLatin1());
        handler.handle(d, Dispatcher::peerOf(kA), h);
        got += !h.decoded ? QLatin1Char('-') : h.frame.ok() ? QLatin1Char('d') : QLatin1Char('f');
        if (h.decoded && h.frame.ok())
            QCOMPARE(encodeFrame(h.frame.frame), d);
    }
    QCOMPARE(got, decoded);
}

QTEST_APPLESS_MAIN(TstNetDatagramHandler)
#include "tst_net_datagramhandler.moc"
