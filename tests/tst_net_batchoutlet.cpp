// The listener's batches against one datagram at a time: a batch whose
// acknowledgements and replies go out together at its end shows exactly what
// the datagrams would have shown one by one, sends the same frames in the
// same order, and when the socket refuses a frame, ends that datagram there
// as a failed send always did, while the others' frames still go.
#include "net/batchoutlet.h"
#include "net/datagramhandler.h"
#include "net/sharedstate.h"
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

// The reference: the handler against an outlet that refuses one send,
// datagram by datagram, as the listener did before it batched its sends.
class OneByOne : public Outlet
{
public:
    explicit OneByOne(const Refusal &r) : m_refusal(r) {}
    QStringList shown;
    QList<QByteArray> sent;

    void emitEvent(int code, const QString &text) override
    {
        shown << QStringLiteral("event %1: %2").arg(code).arg(text);
    }
    bool send(const QByteArray &frame, const Destination &) override
    {
        if (m_refusal.all || (frame == m_refusal.frame && ++m_seen == m_refusal.occurrence))
            return false;
        sent << frame;
        return true;
    }
    void postLine(const QString &line) override { shown << QStringLiteral("line: ") + line; }

private:
    Refusal m_refusal;
    int m_seen = 0;
};

QString describe(const WindowItem &item)
{
    if (item.code == WindowItem::kPendingLine)
        return QStringLiteral("line: ") + item.text();
    return QStringLiteral("event %1: %2").arg(item.code).arg(item.text());
}

} // namespace

Q_DECLARE_METATYPE(Refusal)

class TestBatchOutlet : public QObject
{
    Q_OBJECT

private slots:
    void batchEqualsOneByOne_data();
    void batchEqualsOneByOne();
};

void TestBatchOutlet::batchEqualsOneByOne_data()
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
    QList<QByteArray> many;
    for (int i = 0; i < 40; ++i)
        many << card(0xC1, quint16(100 + i), quint32(i));
    QTest::newRow("more frames than one call takes") << many << Refusal{ackFrame(many.at(33)), 1, false};
    // A leave sends one frame, a read two: the 32nd read's reply finds the
    // outlet full, and its own acknowledgement goes (and is refused) while
    // its handler is still at work.
    QList<QByteArray> full{leave};
    for (int i = 0; i < 32; ++i)
        full << card(0xC1, quint16(200 + i), quint32(1000 + i));
    QTest::newRow("refused while its datagram is handled") << full << Refusal{ackFrame(full.last()), 1, false};
}

void TestBatchOutlet::batchEqualsOneByOne()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(Refusal, refusal);

    // One by one.
    SharedState refState;
    OneByOne ref(refusal);
    DatagramHandler refHandler(refState, ref);
    refHandler.setClock([] { return kTime; });
    QList<bool> refOk;
    for (const QByteArray &d : datagrams)
        refOk << refHandler.handle(d, kReader).ok;

    // As one batch, the refused frame refused by the socket.
    SharedState state;
    state.listen.storeRelease(1);
    QList<QByteArray> sent;
    int seen = 0;
    BatchOutlet batch(state, [&](const OutgoingDatagram *out, int count) {
        for (int i = 0; i < count; ++i) {
            const QByteArray frame(out[i].data, out[i].size);
            if (refusal.all || (frame == refusal.frame && ++seen == refusal.occurrence))
                return i == 0 ? -1 : i;
            sent << frame;
        }
        return count;
    });
    DatagramHandler handler(state, batch);
    handler.setClock([] { return kTime; });
    batch.beginBatch();
    for (const QByteArray &d : datagrams) {
        batch.beginDatagram();
        batch.endDatagram(handler.handle(d, kReader));
    }
    QStringList shown;
    for (const WindowItem &item : batch.endBatch())
        shown << describe(item);

    QCOMPARE(shown, ref.shown);
    QCOMPARE(sent, ref.sent);
    for (int i = 0; i < datagrams.size(); ++i)
        QCOMPARE(batch.outcome(i).ok, refOk.at(i));
    // The pending line is the last one the window would have been posted.
    const int lastLine = int(std::find_if(ref.shown.crbegin(), ref.shown.crend(),
                                          [](const QString &s) { return s.startsWith(QLatin1String("line: ")); })
                             - ref.shown.crbegin());
    if (lastLine < ref.shown.size())
        QCOMPARE(QStringLiteral("line: ") + state.dispinf.text(), ref.shown.at(ref.shown.size() - 1 - lastLine));
}

QTEST_APPLESS_MAIN(TestBatchOutlet)
#include "tst_net_batchoutlet.moc"
