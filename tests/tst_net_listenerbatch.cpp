// The listener's batches against one datagram at a time: a batch whose
// acknowledgements and replies go out together at its end shows exactly what
// the datagrams would have shown one by one, sends the same frames in the
// same order, and when the socket refuses a frame, ends that datagram there
// as a failed send always did, while the others' frames still go.
#include "testing/dispatch.h"

#include "protocol/cardreports.h"
#include "protocol/discovery.h"
#include "protocol/texts.h"

#include <QtTest>

namespace {

const Destination kReader{QStringLiteral("192.168.1.228"), 39169};
const QString kTime = QStringLiteral("2024-03-05 09:05");

QByteArray card(quint8 kind, quint16 packet, quint32 number)
{
    CardReport c;
    c.kind = kind;
    c.address = *Ipv4::parse(QStringLiteral("192.168.1.228"));
    c.deviceNo = 1;
    c.packet = packet;
    c.cardNumber = number;
    c.hardwareSerial = QByteArray::fromHex("A1B2");
    return encode(c);
}

// One refused frame: the n-th (from 1) with these bytes; none when empty.
struct Refusal
{
    QByteArray frame;
    int occurrence = 1;
    bool all = false;   // every frame refused
};

// The socket, refusing what the row says; every frame it takes, in order.
class Socket
{
public:
    explicit Socket(const Refusal &r) : m_refusal(r) {}
    QList<QByteArray> sent;

    ListenerBatch::Send send()
    {
        return [this](const OutgoingDatagram *out, int count) {
            for (int i = 0; i < count; ++i) {
                const QByteArray frame(out[i].data, out[i].size);
                if (m_refusal.all || (frame == m_refusal.frame && ++m_seen == m_refusal.occurrence))
                    return i == 0 ? -1 : i;
                sent << frame;
            }
            return count;
        };
    }

private:
    Refusal m_refusal;
    int m_seen = 0;
};

QStringList describe(const RecordBuffer &records)
{
    QStringList out;
    for (const RecordView r : records)
        for (const RecordedEffect &e : recordedEffects(r))
            out << e.describe();
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Refusal)

class TestListenerBatch : public QObject
{
    Q_OBJECT

private slots:
    void batchEqualsOneByOne_data();
    void batchEqualsOneByOne();
    void receiveFailed();
};

void TestListenerBatch::batchEqualsOneByOne_data()
{
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<Refusal>("refusal");

    const QByteArray read1 = card(0xC1, 7, 0x04030201);
    const QByteArray leave = card(0xCF, 8, 0x04030201);
    const QByteArray read2 = card(0xD1, 9, 0x0D0C0B0A);
    const QByteArray shortRead = read1.left(12);   // acknowledged, then too short
    const QByteArray device = QByteArray::fromHex("F2C0A801E4FFFFFF0001990100C0A80101001122334455C0A8016466778899AABB022512345678A1B2C3D4E5F60708");
    const QList<QByteArray> mix{read1, read1, leave, device, shortRead, read2, QByteArray::fromHex("C1C0")};
    const QByteArray replyOf1 = autoReplyFrame(1, 0, 20, 0x04030201, kTime);

    QTest::newRow("nothing refused") << mix << Refusal();
    QTest::newRow("a lone report") << QList<QByteArray>{read1} << Refusal();
    QTest::newRow("the first acknowledgement refused") << mix << Refusal{ackFrame(read1), 1, false};
    QTest::newRow("the repeat's acknowledgement refused") << mix << Refusal{ackFrame(read1), 2, false};
    QTest::newRow("a reply refused") << mix << Refusal{replyOf1, 1, false};
    QTest::newRow("the short report's acknowledgement refused") << mix << Refusal{ackFrame(shortRead), 1, false};
    QTest::newRow("the last datagram's reply refused") << mix
                                                       << Refusal{autoReplyFrame(1, 0, 20, 0x0D0C0B0A, kTime), 1, false};
    QTest::newRow("every frame refused") << mix << Refusal{QByteArray(), 1, true};
    // A full batch: every frame of it in one call, a refusal in its middle.
    QList<QByteArray> many;
    for (int i = 0; i < ListenerBatch::kMost; ++i)
        many << card(0xC1, quint16(100 + i), quint32(i));
    QTest::newRow("a full batch") << many << Refusal();
    QTest::newRow("a full batch, a refusal among its frames") << many << Refusal{ackFrame(many.at(11)), 1, false};
    QTest::newRow("a full batch, its last frame refused")
        << many << Refusal{autoReplyFrame(1, 0, 20, quint32(ListenerBatch::kMost - 1), kTime), 1, false};
}

void TestListenerBatch::batchEqualsOneByOne()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(Refusal, refusal);

    // One by one: each datagram a batch of its own.
    SharedState refState;
    DatagramHandler refHandler(refState);
    refHandler.setClock([] { return kTime; });
    Socket refSocket(refusal);
    ListenerBatch one(refSocket.send());
    QStringList refShown;
    QList<bool> refOk;
    for (const QByteArray &d : datagrams) {
        one.begin(timespec{});
        one.handle(refHandler, d.constData(), d.size(), Dispatcher::peerOf(kReader));
        one.finish();
        refShown += describe(one.records());
        refOk << one.handled(0).ok;
    }

    // As one batch.
    SharedState state;
    DatagramHandler handler(state);
    handler.setClock([] { return kTime; });
    Socket socket(refusal);
    ListenerBatch batch(socket.send());
    batch.begin(timespec{});
    for (const QByteArray &d : datagrams)
        batch.handle(handler, d.constData(), d.size(), Dispatcher::peerOf(kReader));
    batch.finish();

    QCOMPARE(describe(batch.records()), refShown);
    QCOMPARE(socket.sent, refSocket.sent);
    QCOMPARE(batch.count(), datagrams.size());
    for (int i = 0; i < datagrams.size(); ++i) {
        QCOMPARE(batch.handled(i).ok, refOk.at(i));
        QCOMPARE(batch.datagram(i), datagrams.at(i));
    }
    // A pending line is posted when one is left to show.
    QCOMPARE(batch.posted(), refShown.filter(QRegularExpression(QStringLiteral("^line: "))).size() > 0);
}

// A receive that failed: the restart line alone, no datagram.
void TestListenerBatch::receiveFailed()
{
    ListenerBatch batch([](const OutgoingDatagram *, int count) { return count; });
    batch.begin(timespec{});
    batch.receiveFailed();
    batch.finish();
    QCOMPARE(describe(batch.records()), QStringList{QStringLiteral("event 2: ") + Texts::restartLine()});
    QVERIFY(!batch.handled(0).ok);
    QVERIFY(!batch.posted());
}

QTEST_APPLESS_MAIN(TestListenerBatch)
#include "tst_net_listenerbatch.moc"
