// The listener's handling of one datagram, against a local
// SharedState and a RecordingOutlet: no socket, no window, a fixed clock.
#include "testing/recordingoutlet.h"

#include "net/sharedstate.h"
#include "protocol/format.h"
#include "protocol/texts.h"
#include "protocol/wire.h"
#include "net/datagramhandler.h"

#include <QtTest>

namespace {

const Destination kA{QStringLiteral("192.168.1.228"), 39169};
const Destination kB{QStringLiteral("192.168.1.50"), 40000};
const QString kTime = QStringLiteral("2024-03-05 09:05");

// A C5 with result 12: one line when dispatched, no ack.
QByteArray c5(quint8 packetLike)
{
    return QByteArray::fromHex("C5C0A801E40100") + QByteArray(1, char(packetLike))
           + QByteArray::fromHex("01020304050C");
}

QByteArray c1(quint8 packet)
{
    return QByteArray::fromHex("C1C0A801E40100") + QByteArray(1, char(packet))
           + QByteArray::fromHex("000001020304A1B2");
}

QByteArray ackOf(const QByteArray &r) { return QByteArray(1, char(0x69)) + r.mid(1, 8); }

struct Bench
{
    SharedState state;
    RecordingOutlet out;
    DatagramHandler handler{state, out};
    Bench() { handler.setClock([] { return kTime; }); }

    // The effects of one datagram, without its two opening events.
    QStringList handle(const QByteArray &d, const Destination &from = kA)
    {
        const int before = out.effects.size();
        handler.handle(d, from);
        QStringList all = out.describe().mid(before);
        Q_ASSERT(all.size() >= 2);
        return all.mid(2);
    }
};

QString ackSend(const Destination &to, const QByteArray &r)
{
    RecordedEffect e{RecordedEffect::Send, 0, {}, ackOf(r), to};
    return e.describe();
}
QString lineOf(const QString &text) { return QStringLiteral("line: ") + text; }
QString ev(int code, const QString &text) { return QStringLiteral("event %1: %2").arg(code).arg(text); }
QString restart() { return ev(2, Texts::restartLine()); }

} // namespace

class TstWireDatagramHandler : public QObject
{
    Q_OBJECT

private slots:
    void emptyDatagram()
    {
        Bench b;
        b.handler.handle(QByteArray(), kA);
        QCOMPARE(b.out.describe(), QStringList({
            ev(1, QStringLiteral("192.168.1.228:39169")),
            ev(2, QStringLiteral("FromIP：192.168.1.228:39169    Data：")),
        }));
        QCOMPARE(b.state.LastBuf, QByteArray(9, '\0'));
    }

    void oneToEightBytes()
    {
        for (int n = 1; n <= 8; ++n) {
            Bench b;
            const QByteArray d(n, '\xC1');
            b.handler.handle(d, kA);
            QCOMPARE(b.out.effects.size(), 2);
            QCOMPARE(b.out.effects[1].text, receiveLogLine(kA, d));
            QCOMPARE(b.state.LastBuf, QByteArray(9, '\0'));
        }
    }

    void nineBytesKnownKinds()
    {
        const QByteArray head = QByteArray::fromHex("C0A801E401000700");
        {   // F3 needs bytes 1..4 only: decoded, nothing more.
            Bench b;
            QCOMPARE(b.handle(QByteArray(1, '\xF3') + head), QStringList());
            QCOMPARE(b.state.LastBuf, QByteArray(1, '\xF3') + head);
        }
        for (char kind : {'\xF2', '\xC3', '\xC5', '\xCD'}) {
            Bench b;
            QCOMPARE(b.handle(QByteArray(1, kind) + head), QStringList({restart()}));
        }
        for (char kind : {'\xC1', '\xD1', '\xCF', '\xDF'}) {
            Bench b;
            const QByteArray d = QByteArray(1, kind) + head;
            QCOMPARE(b.handle(d), QStringList({ackSend(kA, d), lineOf(sendLogLine(kA, ackOf(d))), restart()}));
        }
    }

    void nineBytesUnknownKind()
    {
        Bench b;
        const QByteArray d = QByteArray::fromHex("12C0A801E401000700");
        QCOMPARE(b.handle(d), QStringList());
        QCOMPARE(b.state.LastBuf, d);
        QCOMPARE(b.handle(d), QStringList({ackSend(kA, d), lineOf(sendLogLine(kA, ackOf(d)))}));
    }

    void abaAllDispatched()
    {
        Bench b;
        for (const QByteArray &d : {c5(1), c5(2), c5(1)}) {
            const QStringList got = b.handle(d);
            QCOMPARE(got.size(), 1);
            QVERIFY(got[0].contains(QStringLiteral("卡密码认证失败！本次读卡失败！")));
        }
        QVERIFY(b.out.sends().isEmpty());
    }

    void aaaDispatchedOnce()
    {
        Bench b;
        const QByteArray d = c5(1);
        QCOMPARE(b.handle(d).size(), 1);
        const QStringList ack = {ackSend(kA, d), lineOf(sendLogLine(kA, ackOf(d)))};
        QCOMPARE(b.handle(d), ack);
        QCOMPARE(b.handle(d), ack);
    }

    void nineZeroBytesAtStart()
    {
        Bench b;
        const QByteArray d(12, '\0');
        QCOMPARE(b.handle(d), QStringList({ackSend(kA, d), lineOf(sendLogLine(kA, ackOf(d)))}));
        QCOMPARE(b.out.sends().value(0).frame, QByteArray::fromHex("690000000000000000"));
    }

    void sameHeaderFromAnotherSender()
    {
        Bench b;
        const QByteArray d = c5(1);
        QCOMPARE(b.handle(d, kA).size(), 1);
        QCOMPARE(b.handle(d, kB), QStringList({ackSend(kB, d), lineOf(sendLogLine(kB, ackOf(d)))}));
        QCOMPARE(b.out.sends().value(0).to, kB);
    }

    void repeatAfterReset()
    {
        Bench b;
        const QByteArray d = c5(1);
        QCOMPARE(b.handle(d).size(), 1);
        b.state.resetLastBuf();
        const QStringList got = b.handle(d);
        QCOMPARE(got.size(), 1);
        QVERIFY(got[0].startsWith(QStringLiteral("event 2: 数据解析：读IC卡扇区标识：C5")));
    }

    void cardReadThroughTheHandler()
    {
        Bench b;
        b.state.replyBeepPattern = 3;
        b.state.replyDisplayDelay = 99;
        const QByteArray d = c1(7);
        const QStringList got = b.handle(d, kB);
        QCOMPARE(got.size(), 6);
        QCOMPARE(got[0], ackSend(kB, d));
        QVERIFY(got[2].startsWith(QStringLiteral("event 4: 00001")));
        QVERIFY(got[3].contains(QStringLiteral("转10进制卡号：0067305985，硬件序列号：A1B2")));
        const QByteArray reply = b.out.sends().value(1).frame;
        QCOMPARE(reply.size(), 41);
        QCOMPARE(reply.left(5), QByteArray::fromHex("5A0100" "03" "63"));
        QVERIFY(reply.endsWith(":0067305985  2024-03-05 09:05   "));
        QCOMPARE(b.out.sends().value(1).to, kB);
    }

    // A passive watcher: what is left of a card read and of its repeat when
    // the handler may not acknowledge or may not reply.
    void policy_data()
    {
        QTest::addColumn<bool>("acknowledge");
        QTest::addColumn<bool>("autoReply");
        QTest::addColumn<int>("firstSends");    // sends of the new report
        QTest::addColumn<int>("repeatSends");   // sends of its repeat
        QTest::newRow("window") << true << true << 2 << 1;
        QTest::newRow("no reply") << true << false << 1 << 1;
        QTest::newRow("no ack") << false << true << 1 << 0;
        QTest::newRow("passive") << false << false << 0 << 0;
    }
    void policy()
    {
        QFETCH(bool, acknowledge);
        QFETCH(bool, autoReply);
        QFETCH(int, firstSends);
        QFETCH(int, repeatSends);
        Bench b;
        b.handler.setPolicy({acknowledge, autoReply});
        const QByteArray d = c1(7);
        QCOMPARE(b.handler.handle(d, kA).fate, DatagramHandler::Fate::Dispatched);
        QCOMPARE(b.out.sends().size(), firstSends);
        // The decoded line and the device number are shown whatever the policy.
        QCOMPARE(b.out.events(4).size(), 1);
        QVERIFY(b.out.events(2).last().text.contains(QStringLiteral("转10进制卡号：0067305985")));
        if (acknowledge)
            QCOMPARE(b.out.sends().first().frame, ackOf(d));
        const DatagramHandler::Outcome repeat = b.handler.handle(d, kA);
        QCOMPARE(repeat.fate, DatagramHandler::Fate::Repeat);
        QVERIFY(repeat.ok);
        QCOMPARE(b.out.sends().size(), firstSends + repeatSends);
    }

    void truncatedReportThenNextValid()
    {
        Bench b;
        const QByteArray cut = c1(7).left(13);
        QCOMPARE(b.handle(cut), QStringList({ackSend(kA, cut), lineOf(sendLogLine(kA, ackOf(cut))), restart()}));
        // Its repeat is only acknowledged.
        QCOMPARE(b.handle(cut), QStringList({ackSend(kA, cut), lineOf(sendLogLine(kA, ackOf(cut)))}));
        // The next valid report is handled in full.
        QCOMPARE(b.handle(c1(8)).size(), 6);
    }

    void failedReplyGivesRestartLineLast()
    {
        Bench b;
        b.out.failSendsFrom = 1;
        const QStringList got = b.handle(c1(7));
        QCOMPARE(got.size(), 5);   // ack, its line, event 4, event 2, restart
        QCOMPARE(got.last(), restart());
    }

    void sectorTransferThroughTheHandler()
    {
        Bench b;
        auto pkt = [](quint8 packet, quint8 before, char fill) {
            return QByteArray::fromHex("C3C0A801E40100") + QByteArray(1, char(packet))
                   + QByteArray::fromHex("00") + QByteArray(1, '\x02') + QByteArray(1, char(before))
                   + QByteArray(1, '\x01') + QByteArray::fromHex("01020304") + QByteArray(48, fill);
        };
        QCOMPARE(b.handle(pkt(1, 0, '\x11')), QStringList());
        QCOMPARE(b.state.CardNuff.size(), 48);
        const QStringList got = b.handle(pkt(2, 1, '\x22'));
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[1], ev(5, hexDump(QByteArray(48, '\x11') + QByteArray(48, '\x22'))));
        QVERIFY(b.state.CardNuff.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TstWireDatagramHandler)
#include "tst_net_datagramhandler.moc"
