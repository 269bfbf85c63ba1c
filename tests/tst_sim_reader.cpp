// The simulated reader's protocol side, without sockets: what it answers to
// which frame, checked against the program's own frame builders and report
// decoders, so that the simulator and the window agree on every byte.
#include "protocol/outputs.h"
#include "protocol/sectors.h"
#include "protocol/devicerecord.h"
#include "protocol/format.h"
#include "protocol/wire.h"
#include "testing/dispatch.h"
#include "protocol/cardreports.h"
#include "protocol/sectors.h"
#include "sim/simreader.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// The reader's host and the window that sends frames share one address and port, so comparing a
// target with either constant cannot tell a reply to the sender from a report to the host. A test
// that must tell them apart needs a third address, as searchIsAnsweredToItsSender has.
const Destination kHost{QStringLiteral("127.0.0.1"), 39169};
const Destination kWindow{QStringLiteral("127.0.0.1"), 39169};
// Opens a card whose keys were not changed, as key A and as key B alike: the trailer
// keyChangeModes expects in an untouched sector holds these six bytes at both ends.
const QByteArray kFactoryKey = QByteArray::fromHex("FFFFFFFFFFFF");
const QByteArray kCard = QByteArray::fromHex("01020304");

// Builds a new, equal value on each call, so a test can edit its own copy and still compare the
// reader with params() as the unchanged starting state.
ReaderParams params()
{
    ReaderParams p;
    p.address = *Ipv4::parse(QStringLiteral("127.0.0.5"));
    p.mask = *Ipv4::parse(QStringLiteral("255.255.255.0"));
    p.port = 39169;
    p.deviceNo = 5;
    p.gateway = *Ipv4::parse(QStringLiteral("127.0.0.1"));
    p.gatewayMac = QByteArray::fromHex("001122334455");
    p.server = *Ipv4::parse(QStringLiteral("127.0.0.1"));
    p.serverMac = QByteArray::fromHex("66778899AABB");
    p.flagsLow = 0x02;
    p.flagsHigh = 0x05;
    p.factorySerial = QByteArray::fromHex("12345678");
    p.hardwareSerial = QByteArray::fromHex("A1B2C3D4E5F60708");
    return p;
}

// One simulated reader with what surrounds it, and no clock or socket: a call returns its
// SimEffects (datagrams to send, events, relay timers, a rebind request), and the test itself
// plays network and timer.
struct Fixture
{
    SimOptions options;
    std::unique_ptr<SimReader> reader;

    explicit Fixture(SimOptions o = SimOptions()) : options(o)
    {
        // Overwrites whatever host the caller passed. It has to come before the reader is built,
        // because the reader gets its options in the constructor.
        options.host = kHost;
        // The wallet is new for each fixture, so no two fixtures share cards through it, and a
        // changed key or a written sector stays within its own table row.
        reader = std::make_unique<SimReader>(params(), options, std::make_shared<CardWallet>());
    }
    // Frames arrive here as sent by kWindow. A test that needs another sender calls handleDatagram
    // directly.
    SimEffects in(const QByteArray &frame, bool broadcast = false)
    {
        return reader->handleDatagram(frame, kWindow, broadcast);
    }
    // A card on the reader, its report acknowledged.
    void presentAcked(const QByteArray &uid = kCard)
    {
        // Needs a reader with no report still waiting for its acknowledgement; otherwise the new
        // report is only queued, sends is empty and last() has nothing to return. What the
        // acknowledgement sets off is dropped here, so tests of active reading acknowledge by
        // hand.
        const SimEffects fx = reader->presentIcCard(uid);
        in(ackFrame(fx.sends.last().data));
    }
};

// Without a match the result is an empty object, whose values read as an empty string or 0. Where
// 0 is also a valid expectation, check isEmpty() first, as outputs() does.
QJsonObject firstEvent(const SimEffects &fx, const QString &name)
{
    for (const QJsonObject &e : fx.events)
        if (e.value(QStringLiteral("event")).toString() == name)
            return e;
    return QJsonObject();
}

// Keeps the order of the events. An incoming frame is logged as "recv" first, so the tests look at
// last() for the outcome.
QStringList eventNames(const SimEffects &fx)
{
    QStringList out;
    for (const QJsonObject &e : fx.events)
        out << e.value(QStringLiteral("event")).toString();
    return out;
}

// Relies on the guard being the very end of the frame; used on a frame without a guard it would
// cut off payload.
QByteArray strippedOfGuard(const QByteArray &frame)
{
    return frame.left(frame.size() - kCommandGuard.size());
}

// Joins the parts in card order: 6 bytes of key A, 4 access bytes and 6 bytes of key B, together
// one block of 16.
QByteArray sectorTrailer(const char *keyA, const char *access, const char *keyB)
{
    return QByteArray::fromHex(keyA) + QByteArray::fromHex(access) + QByteArray::fromHex(keyB);
}

} // namespace

// QtTest runs each private slot as a test, except those ending in _data: these fill the table for
// the slot of the same name, which then runs once per row. A test that needs a reader builds its
// own Fixture, so the tests do not depend on their order.
class TestSimReader : public QObject
{
    Q_OBJECT

private slots:
    void deviceInfoDecodesToItsParameters();
    void flagsSurviveTheRoundTrip();
    void searchIsAnsweredToItsSender();
    void powerOnGoesToTheHost();

    void guardedFramesNeedTheGuard_data();
    void guardedFramesNeedTheGuard();

    void outputs_data();
    void outputs();
    void relayDropsAfterItsDelayUnlessSwitchedAgain();
    void strictDeviceNumber();

    void cardReports_data();
    void cardReports();
    void reportRepeatsUntilItsAckAndQueuesTheNext();
    void repeatsEndAfterMaxRepeats();

    void sectorRead_data();
    void sectorRead();
    void sectorWriteChangesTheCard();
    void keyChangeModes_data();
    void keyChangeModes();

    void activeReadSendsTheSectorAfterTheCard_data();
    void activeReadSendsTheSectorAfterTheCard();
    void activeReadOff();

    void netParams_data();
    void netParams();
    void netParamsAddressChangeAsksForARebind();
    void goneAfterNetParams_data();
    void goneAfterNetParams();
};

void TestSimReader::deviceInfoDecodesToItsParameters()
{
    const std::optional<DeviceRecord> r = deviceRecordOf(params().deviceInfoReport());
    QVERIFY(r);
    // Some fields can be checked by hand from params(). The flags 00010110 are the six low bits of
    // 0x05 (000101) followed by the two low bits of 0x02 (10). The address 16-88-12-34-56-78 ends
    // in the factory serial, and the last field is the first six bytes of the hardware serial in
    // reverse order.
    QCOMPARE(r->text(), QStringLiteral("00005,127.0.0.5,255.255.255.0,39169,127.0.0.1,00-11-22-33-44-55,127.0.0.1,"
                                       "66-77-88-99-AA-BB,00010110,22,12-34-56-78,16-88-12-34-56-78,"
                                       "A1B2C3D4E5F60708,F6-E5-D4-C3-B2-A1"));
}

void TestSimReader::flagsSurviveTheRoundTrip()
{
    // What the window packs from the Search column, the reader spreads back
    // over bytes 33 and 34, and reports again unchanged; unused bits stay.
    for (int f = 0; f < 256; ++f) {
        ReaderParams p = params();
        // The bits that carry no flag are preset to a mix of ones and zeros, 101010 above the two
        // flag bits here and 10 above the six in the next line. A stray clear and a stray set
        // would both show in the masked comparisons.
        p.flagsLow = 0xA8;
        p.flagsHigh = 0x80;
        unpackFlags(quint8(f), &p.flagsLow, &p.flagsHigh);
        QCOMPARE(p.flagsLow & 0xFC, 0xA8);
        QCOMPARE(p.flagsHigh & 0xC0, 0x80);
        const auto record = deviceRecordOf(p.deviceInfoReport());
        QVERIFY(record);
        // Goes back through the text form of the flags, so unpacking, report, decoding and packing
        // must together return the number they began with, for all 256 values.
        QCOMPARE(int(packFlags(record->Search)), f);
    }
}

void TestSimReader::searchIsAnsweredToItsSender()
{
    Fixture f;
    const Destination other{QStringLiteral("127.0.0.9"), 40000};
    // Bypasses the fixture's in() because the sender must differ from the host: only then does the
    // target of the answer show that it went back to where the search came from. The last argument
    // marks the frame as broadcast, which the "recv" event repeats as "via".
    const SimEffects fx = f.reader->handleDatagram(searchFrame(), other, true);
    QCOMPARE(fx.sends.size(), 1);
    QCOMPARE(fx.sends[0].to, other);
    QCOMPARE(fx.sends[0].data, params().deviceInfoReport());
    QCOMPARE(firstEvent(fx, QStringLiteral("recv")).value(QStringLiteral("via")).toString(), QStringLiteral("broadcast"));
}

void TestSimReader::powerOnGoesToTheHost()
{
    Fixture f;
    // powerOn() answers no frame, so there is no sender to reply to and the report goes to the
    // host from the options.
    const SimEffects fx = f.reader->powerOn();
    QCOMPARE(fx.sends.size(), 1);
    QCOMPARE(fx.sends[0].to, kHost);
    QCOMPARE(quint8(fx.sends[0].data.at(0)), quint8(0xF2));
}

void TestSimReader::guardedFramesNeedTheGuard_data()
{
    QTest::addColumn<QByteArray>("frame");
    const QByteArray key = kFactoryKey;
    const QByteArray data(48, '\x11');
    const QByteArray trailer(16, '\x22');
    // The row starts from the reader's own record, serial included. With a foreign serial the
    // frame would be ignored for that reason, and the row would say nothing about the guard.
    QStringList row = deviceRecordOf(params().deviceInfoReport())->fields();
    row[0] = QStringLiteral("00042");
    const QByteArray f9 = netParamsFrame(DeviceRecord::fromFields(row)).frame;
    const QList<QPair<const char *, QByteArray>> frames = {
        {"F9", f9},
        {"5B", displaySpeakFrame(5, 0, 200, 20, paddedDisplayText(QStringLiteral("A"))).frame},
        {"5C", displayTtsFrame(5, 0, 200, 20, 10, paddedDisplayText(QStringLiteral("A")), QStringLiteral("B")).frame},
        {"3D", sectorWriteFrame(5, QStringLiteral("01020304"), 1, 1, key, data).frame},
        {"3A", keyChangeFrame(5, QStringLiteral("01020304"), 1, 3, key, trailer).frame},
        {"4B active", activeReadFrame(1, false, key)},
        {"4B card number only", cardNumberOnlyFrame(5)},
    };
    for (const auto &f : frames) {
        // Two variants of each frame: here the guard is missing and the frame is too short, below
        // the length is right but one bit of the guard's last byte is flipped. A check of the
        // length alone would let the second one pass.
        QTest::addRow("%s without guard", f.first) << strippedOfGuard(f.second);
        QByteArray wrong = f.second;
        wrong[wrong.size() - 1] = char(wrong.at(wrong.size() - 1) ^ 0x01);
        QTest::addRow("%s wrong guard", f.first) << wrong;
    }
}

void TestSimReader::guardedFramesNeedTheGuard()
{
    QFETCH(QByteArray, frame);
    Fixture f;
    // With a card in place the write and key change frames have something they could act on. Its
    // report is acknowledged first, so that nothing is left pending that could add to the effects
    // checked below.
    f.presentAcked();
    const QJsonObject before = f.reader->status();
    const SimEffects fx = f.in(frame, true);
    // The frame is still logged as received before it is refused. The list is compared whole, so
    // any further event fails the test.
    QCOMPARE(eventNames(fx), (QStringList{QStringLiteral("recv"), QStringLiteral("refused")}));
    QVERIFY(fx.sends.isEmpty());
    QVERIFY(!fx.rebindTo);
    // Compares the complete status object, so a refused frame that still changed something
    // status() shows would be caught.
    QCOMPARE(f.reader->status(), before);
}

// A row names one event and only those of its values that matter. One 5B frame gives a display, a
// voice and a relay event, hence its separate rows. In the row with the cut character, 1 byte for
// the A and 17 times 2 bytes make 35, and the next byte is only half of the 18th character, so 17
// are expected.
void TestSimReader::outputs_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QVariantMap>("expected");
    const QString welcome = QStringLiteral("欢迎您使用我们的网络读卡器！");

    QTest::newRow("5A display and beep")
        << displayBeepFrame(5, 3, 20, paddedDisplayText(welcome)).frame << "display"
        << QVariantMap{{"text", welcome}, {"beep", 3}, {"display_delay", 20}, {"command", "5A"}};
    QTest::newRow("5B display")
        << displaySpeakFrame(5, 1, 200, 30, paddedDisplayText(welcome)).frame << "display"
        << QVariantMap{{"text", welcome}, {"beep", 1}, {"display_delay", 30}, {"command", "5B"}};
    QTest::newRow("5B voice") << displaySpeakFrame(5, 1, 200, 30, paddedDisplayText(welcome)).frame << "voice"
                              << QVariantMap{{"codes", QVariantList{55, 41, 53}}};
    // The delay counts in steps of 10 ms: 200 in the frame gives hold_ms 2000. Relay 0 addresses
    // all relays together.
    QTest::newRow("5B relay") << displaySpeakFrame(5, 1, 200, 30, paddedDisplayText(welcome)).frame << "relay"
                              << QVariantMap{{"relay", 0}, {"state", "on"}, {"delay", 200}, {"hold_ms", 2000}};
    // A cut through a double-byte character at the field's end is not shown.
    QTest::newRow("5B cut character")
        << displaySpeakFrame(5, 0, 0, 0, paddedDisplayText(QStringLiteral("A") + QString(20, QChar(0x4E2D)))).frame
        << "display" << QVariantMap{{"text", QStringLiteral("A") + QString(17, QChar(0x4E2D))}};
    // Volume 25 is asked for and the event reports 16, so the number does not pass through
    // unchanged.
    QTest::newRow("5C tts") << displayTtsFrame(5, 0, 200, 20, 25, paddedDisplayText(welcome), QStringLiteral("请通行")).frame
                            << "tts" << QVariantMap{{"volume", 16}, {"text", QStringLiteral("请通行")}};
    QTest::newRow("5C display") << displayTtsFrame(5, 2, 200, 9, 10, paddedDisplayText(welcome), QString()).frame
                                << "display"
                                << QVariantMap{{"text", welcome}, {"beep", 2}, {"display_delay", 9}};
    QTest::newRow("78 relay 3 on") << relayFrame(5, relayCode(true, 3), 100) << "relay"
                                   << QVariantMap{{"relay", 3}, {"state", "on"}, {"hold_ms", 1000}};
    // Switching off has no hold time: even the largest 16-bit delay, 65535, gives hold_ms 0.
    QTest::newRow("78 relay 8 off") << relayFrame(5, relayCode(false, 8), 65535) << "relay"
                                    << QVariantMap{{"relay", 8}, {"state", "off"}, {"hold_ms", 0}};
    // Passes a raw code instead of one from relayCode(). The refusal names the frame kind, not the
    // code.
    QTest::newRow("78 bad code") << relayFrame(5, 0xF9, 1) << "refused" << QVariantMap{{"kind", "78"}};
}

void TestSimReader::outputs()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, event);
    QFETCH(QVariantMap, expected);
    Fixture f;
    const QJsonObject e = firstEvent(f.in(frame), event);
    // Stops here when the event is missing, with its name as the message; otherwise the loop would
    // report a puzzling mismatch of single values.
    QVERIFY2(!e.isEmpty(), qPrintable(event));
    // Only the listed keys are compared, so an event may carry more. JSON numbers may come back in
    // another numeric type than the int in the table; QVariant compares them by value.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(e.value(it.key()).toVariant(), it.value());
}

void TestSimReader::relayDropsAfterItsDelayUnlessSwitchedAgain()
{
    Fixture f;
    const SimEffects on = f.in(relayFrame(5, relayCode(true, 2), 50));
    // The reader only hands out the timer; its owner must call relayTimeout() with the relay and
    // generation once the time is up.
    QCOMPARE(on.relayTimers.size(), 1);
    QVERIFY(f.reader->relayOn(2));
    const RelayTimer first = on.relayTimers.first();

    const SimEffects again = f.in(relayFrame(5, relayCode(true, 0), 0));   // all on, hold
    QVERIFY(again.relayTimers.isEmpty());
    // The all-on command came after this timer was issued, so its generation is out of date and
    // the timeout does nothing. Without that check the old timer would drop a relay that was since
    // told to hold.
    QVERIFY(f.reader->relayTimeout(first.relay, first.generation).events.isEmpty());   // stale
    QVERIFY(f.reader->relayOn(2));

    // A timer from the latest switching does count. Relay 2 drops, while relay 1 stays on from the
    // all-on command, which shows that the timeout touches its own relay only.
    const RelayTimer timer = f.in(relayFrame(5, relayCode(true, 2), 50)).relayTimers.first();
    QCOMPARE(firstEvent(f.reader->relayTimeout(timer.relay, timer.generation), QStringLiteral("relay"))
                 .value(QStringLiteral("state")).toString(),
             QStringLiteral("off"));
    QVERIFY(!f.reader->relayOn(2));
    QVERIFY(f.reader->relayOn(1));
}

void TestSimReader::strictDeviceNumber()
{
    SimOptions strict;
    strict.strictDeviceNumber = true;
    Fixture f(strict);
    // The fixture's reader is number 5, so 6 is a foreign number. The same command with 5 goes
    // through two lines below, so the refusal can only come from the number.
    QCOMPARE(eventNames(f.in(relayFrame(6, relayCode(true, 1), 0))).last(), QStringLiteral("refused"));
    QVERIFY(!f.reader->relayOn(1));
    QCOMPARE(eventNames(f.in(relayFrame(5, relayCode(true, 1), 0))).last(), QStringLiteral("relay"));
    // The active read form always carries device number 0.
    QCOMPARE(eventNames(f.in(activeReadFrame(1, false, kFactoryKey))).last(), QStringLiteral("active_read"));
}

void TestSimReader::cardReports_data()
{
    QTest::addColumn<bool>("ic");
    QTest::addColumn<int>("readKind");
    QTest::addColumn<int>("leaveKind");
    QTest::newRow("IC card") << true << 0xC1 << 0xCF;
    QTest::newRow("ID card") << false << 0xD1 << 0xDF;
}

void TestSimReader::cardReports()
{
    QFETCH(bool, ic);
    QFETCH(int, readKind);
    QFETCH(int, leaveKind);
    Fixture f;
    const SimEffects read = ic ? f.reader->presentIcCard(kCard) : f.reader->presentIdCard(kCard);
    QCOMPARE(read.sends.size(), 1);
    const QByteArray report = read.sends[0].data;
    QCOMPARE(read.sends[0].to, kHost);
    QCOMPARE(int(quint8(report.at(0))), readKind);
    // The window reads what the reader wrote.
    const QString line = cardReportLine(report);
    // The hexadecimal number shows the card's bytes as sent, the decimal one takes them with the
    // lowest first: 01 02 03 04 is 0x04030201, or 67305985, padded to ten digits.
    QVERIFY2(line.contains(QStringLiteral("，机号：00005，数据包号：1，16进制卡号：01020304 转10进制卡号：0067305985，"
                                          "硬件序列号：A1B2C3D4E5F60708")),
             qPrintable(line));
    // Without this acknowledgement the leave report would only be queued, and removeCard() would
    // return nothing to send.
    f.in(ackFrame(report));

    const SimEffects leave = f.reader->removeCard();
    QCOMPARE(leave.sends.size(), 1);
    QCOMPARE(int(quint8(leave.sends[0].data.at(0))), leaveKind);
    // The leave report carries packet number 2, as the numbering runs on from the read report. The
    // window's leave line has a full-width and a plain colon before the number, unlike its read
    // line, and must be matched as it stands.
    QVERIFY(cardReportLine(leave.sends[0].data).contains(QStringLiteral("数据包号：:2，16进制卡号：01020304")));
    QCOMPARE(f.reader->card(), SimReader::Card::None);
}

void TestSimReader::reportRepeatsUntilItsAckAndQueuesTheNext()
{
    Fixture f;
    const QByteArray c1 = f.reader->presentIcCard(kCard).sends.first().data;
    QVERIFY(f.reader->awaitingAck());
    // repeatDue() stands for the repeat timer running out. The bytes are identical each time,
    // packet number included, so one acknowledgement fits the first sending and its repeats.
    QCOMPARE(f.reader->repeatDue().sends.first().data, c1);
    QCOMPARE(f.reader->repeatDue().sends.first().data, c1);

    // Taken away before the acknowledgement: the leave report waits its turn.
    QVERIFY(f.reader->removeCard().sends.isEmpty());
    // Counts the report still awaiting its acknowledgement as well as the one queued behind it.
    QCOMPARE(f.reader->pendingReports(), 2);

    QByteArray wrongAck = ackFrame(c1);
    // One changed byte is enough for the acknowledgement not to match. It is reported as stray and
    // leaves the pending report alone, which is why the correct one still works afterwards.
    wrongAck[8] = char(wrongAck.at(8) + 1);
    QCOMPARE(eventNames(f.in(wrongAck)).last(), QStringLiteral("stray_ack"));

    const SimEffects acked = f.in(ackFrame(c1));
    // Only the two repeatDue() calls count as repeats, not the first sending.
    QCOMPARE(firstEvent(acked, QStringLiteral("acked")).value(QStringLiteral("repeats")).toInt(), 2);
    // The acknowledgement itself releases the next report in the queue, so the leave report is in
    // its effects and needs no further call.
    QCOMPARE(acked.sends.size(), 1);
    const QByteArray cf = acked.sends.first().data;
    QCOMPARE(quint8(cf.at(0)), quint8(0xCF));
    QCOMPARE(f.in(ackFrame(cf)).sends.size(), 0);
    QVERIFY(!f.reader->awaitingAck());
    QVERIFY(f.reader->repeatDue().sends.isEmpty());
    QCOMPARE(f.reader->pendingReports(), 0);
}

void TestSimReader::repeatsEndAfterMaxRepeats()
{
    SimOptions o;
    o.maxRepeats = 2;
    Fixture f(o);
    f.reader->presentIcCard(kCard);
    QCOMPARE(f.reader->repeatDue().sends.size(), 1);
    QCOMPARE(f.reader->repeatDue().sends.size(), 1);
    // With maxRepeats 2 the report goes out three times in all: once at first and twice as a
    // repeat. The third call sends nothing, gives up and drops the wait.
    QCOMPARE(eventNames(f.reader->repeatDue()), QStringList{QStringLiteral("gave_up")});
    QVERIFY(!f.reader->awaitingAck());
}

void TestSimReader::sectorRead_data()
{
    QTest::addColumn<int>("card");          // 0 none, 1 IC, 2 ID
    QTest::addColumn<QString>("cardNo");
    QTest::addColumn<int>("auth");          // 1 key A, 0 key B
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("result");
    // Only the end of the window's log line is compared; the text before it is left open.
    QTest::addColumn<QString>("line");

    QTest::newRow("key A") << 1 << "01020304" << 1 << kFactoryKey << 0 << "，读取 3 扇区数据成功！";
    QTest::newRow("key B") << 1 << "01020304" << 0 << kFactoryKey << 0 << "，读取 3 扇区数据成功！";
    // Card number 00000000 matches whichever card lies on the reader.
    QTest::newRow("any card") << 1 << "00000000" << 1 << kFactoryKey << 0 << "，读取 3 扇区数据成功！";
    QTest::newRow("wrong key") << 1 << "01020304" << 1 << QByteArray(6, '\x01') << 12
                               << "，卡密码认证失败！本次读卡失败！";
    QTest::newRow("no card") << 0 << "01020304" << 1 << kFactoryKey << 1 << "，读卡失败，错误代码：01";
    QTest::newRow("another card") << 1 << "0A0B0C0D" << 1 << kFactoryKey << 2 << "，读卡失败，错误代码：02";
    // Asks for any card, so that the result is 4 for the wrong type of card and not 2 for another
    // number.
    QTest::newRow("ID card") << 2 << "00000000" << 1 << kFactoryKey << 4 << "，读卡失败，错误代码：04";
}

void TestSimReader::sectorRead()
{
    QFETCH(int, card);
    QFETCH(QString, cardNo);
    QFETCH(int, auth);
    QFETCH(QByteArray, key);
    QFETCH(int, result);
    QFETCH(QString, line);
    Fixture f;
    if (card == 1)
        f.presentAcked();
    // The ID card's report is acknowledged as well, so that the single datagram expected below can
    // only be the answer to the read.
    if (card == 2)
        f.in(ackFrame(f.reader->presentIdCard(kCard).sends.first().data));

    const SimEffects fx = f.in(sectorReadFrame(5, cardNo, 3, quint8(auth), key).frame);
    QCOMPARE(firstEvent(fx, QStringLiteral("sector_read")).value(QStringLiteral("result")).toInt(), result);
    QCOMPARE(fx.sends.size(), 1);
    QCOMPARE(fx.sends[0].to, kWindow);
    // The answer goes through the window's own dispatcher, so reader and window must agree on the
    // format and not just on the result code.
    Dispatcher window;
    const Dispatched out = window(fx.sends[0].data, kWindow);
    QVERIFY(out.ok);
    QCOMPARE(out.events(kEventLog).size(), 1);
    QVERIFY2(out.events(kEventLog).first().text.endsWith(line), qPrintable(out.events(kEventLog).first().text));
    // A failed read gives a log line only; sector data reaches the window on result 0 alone.
    QCOMPARE(out.events(kEventSectorData).size(), result == 0 ? 1 : 0);
}

void TestSimReader::sectorWriteChangesTheCard()
{
    Fixture f;
    f.presentAcked();
    QByteArray data;
    // 64 bytes of distinct values, a whole sector with its trailer. The reader takes the first 48
    // and reports the other 16 as ignored, so this command cannot change the keys.
    for (int i = 0; i < 64; ++i)
        data += char(i);
    const SimEffects written = f.in(sectorWriteFrame(5, QStringLiteral("01020304"), 2, 1, kFactoryKey, data).frame);
    QCOMPARE(firstEvent(written, QStringLiteral("sector_written")).value(QStringLiteral("ignored_bytes")).toInt(), 16);
    Dispatcher window;
    const Dispatched out = window(written.sends.first().data, kWindow);
    QVERIFY(out.ok);
    QVERIFY(out.events(kEventLog).first().text.endsWith(QStringLiteral("，写卡成功！")));
    QCOMPARE(f.reader->lastIcCard()->sectorData(2), data.left(48));

    // What was written is what a read gives back, also after the card was away.
    f.in(ackFrame(f.reader->removeCard().sends.first().data));
    f.presentAcked();
    const SimEffects read = f.in(sectorReadFrame(5, QStringLiteral("01020304"), 2, 1, kFactoryKey).frame);
    // The sector data begins at byte 14 of the answer, after its header fields.
    QCOMPARE(read.sends.first().data.mid(14), data.left(48));

    // Sector 0 keeps its maker block; a wrong key changes nothing.
    f.in(sectorWriteFrame(5, QStringLiteral("01020304"), 0, 1, kFactoryKey, data).frame);
    QCOMPARE(f.reader->lastIcCard()->sectorData(0).left(4), kCard);
    // Blocks 1 and 2 of sector 0, bytes 16 to 47, do take the new data, so the write succeeds in
    // part and is not refused as a whole.
    QCOMPARE(f.reader->lastIcCard()->sectorData(0).mid(16), data.mid(16, 32));
    const SimEffects refused =
        f.in(sectorWriteFrame(5, QStringLiteral("01020304"), 2, 1, QByteArray(6, '\0'), QByteArray(48, '\0')).frame);
    QCOMPARE(firstEvent(refused, QStringLiteral("sector_written")).value(QStringLiteral("result")).toInt(), 12);
    QCOMPARE(f.reader->lastIcCard()->sectorData(2), data.left(48));
}

void TestSimReader::keyChangeModes_data()
{
    // Key A of sector 7 is A1…, key B is B1…: which one opens tells which key
    // the reader read from the authentication byte.
    QTest::addColumn<int>("auth");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("trailerAfter");
    const QByteArray keyA = QByteArray::fromHex("A1A1A1A1A1A1");
    const QByteArray keyB = QByteArray::fromHex("B1B1B1B1B1B1");
    // Must equal the trailer of the same name in keyChangeModes(), which is put on the card first
    // and decides there whether a change was expected.
    const QByteArray before = sectorTrailer("A1A1A1A1A1A1", "FF078069", "B1B1B1B1B1B1");
    QTest::newRow("00: key B opens, new key A only")
        << 0 << keyB << sectorTrailer("A0A1A2A3A4A5", "FF078069", "B1B1B1B1B1B1");
    QTest::newRow("00 with key A: refused") << 0 << keyA << before;
    QTest::newRow("01: key A opens, new key A only")
        << 1 << keyA << sectorTrailer("A0A1A2A3A4A5", "FF078069", "B1B1B1B1B1B1");
    QTest::newRow("01 with key B: refused") << 1 << keyB << before;
    // The authentication byte also sets how much of the new trailer is taken: here key A and the
    // access bytes are new and key B stays B1…, while 00 and 01 take key A only and 03 takes all
    // 16 bytes.
    QTest::newRow("02: key A opens, key A and access")
        << 2 << keyA << sectorTrailer("A0A1A2A3A4A5", "7F078869", "B1B1B1B1B1B1");
    QTest::newRow("03: key A opens, the whole trailer")
        << 3 << keyA << sectorTrailer("A0A1A2A3A4A5", "7F078869", "B0B1B2B3B4B5");
    QTest::newRow("03 with key B: refused") << 3 << keyB << before;
    QTest::newRow("04: no reading, nothing answered") << 4 << keyA << before;
}

void TestSimReader::keyChangeModes()
{
    QFETCH(int, auth);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, trailerAfter);
    Fixture f;
    f.presentAcked();
    const QByteArray factory = sectorTrailer("FFFFFFFFFFFF", "FF078069", "FFFFFFFFFFFF");
    const QByteArray before = sectorTrailer("A1A1A1A1A1A1", "FF078069", "B1B1B1B1B1B1");
    // Prepares sector 7 through the same command, in mode 3 with the factory key. Keys A and B
    // differ from here on, which the rows rely on.
    f.in(keyChangeFrame(5, QStringLiteral("01020304"), 7, 3, kFactoryKey, before).frame);
    QCOMPARE(f.reader->lastIcCard()->trailer(7), before);

    const QByteArray next = sectorTrailer("A0A1A2A3A4A5", "7F078869", "B0B1B2B3B4B5");
    const SimEffects fx = f.in(keyChangeFrame(5, QStringLiteral("01020304"), 7, quint8(auth), key, next).frame);
    QCOMPARE(f.reader->lastIcCard()->trailer(7), trailerAfter);
    // The sector next to it must keep its factory trailer, which would show a write to the wrong
    // block.
    QCOMPARE(f.reader->lastIcCard()->trailer(6), factory);
    // An unknown authentication byte gets no answer at all, so there is no datagram to pass to the
    // window and the test ends here.
    if (auth > 3) {
        QVERIFY(fx.sends.isEmpty());
        QCOMPARE(eventNames(fx).last(), QStringLiteral("refused"));
        return;
    }
    Dispatcher window;
    const Dispatched out = window(fx.sends.first().data, kWindow);
    QVERIFY(out.ok);
    // Whether success is expected follows from the table: a row that leaves the trailer as it was
    // is one where the key did not open the sector.
    const bool changed = trailerAfter != before;
    QVERIFY(out.events(kEventLog).first().text.endsWith(changed ? QStringLiteral("，更改卡密码成功！")
                                                                 : QStringLiteral("，卡密码认证失败，更改卡密码失败！")));
}

void TestSimReader::activeReadSendsTheSectorAfterTheCard_data()
{
    QTest::addColumn<int>("sectors");
    QTest::addColumn<int>("perPacket");
    QTest::addColumn<int>("packets");
    QTest::newRow("one sector") << 1 << 1 << 1;
    QTest::newRow("three sectors, one a packet") << 3 << 1 << 3;
    // The last packet may be partly filled: 3 sectors at 2 a packet make one packet of 2 and one
    // of 1.
    QTest::newRow("three sectors, two a packet") << 3 << 2 << 2;
}

void TestSimReader::activeReadSendsTheSectorAfterTheCard()
{
    QFETCH(int, sectors);
    QFETCH(int, perPacket);
    QFETCH(int, packets);
    SimOptions o;
    o.activeSectors = sectors;
    o.unitsPerPacket = perPacket;
    Fixture f(o);

    const SimEffects set = f.in(activeReadFrame(4, true, kFactoryKey));
    QCOMPARE(firstEvent(set, QStringLiteral("active_read")).value(QStringLiteral("key_type")).toString(), QStringLiteral("B"));
    // One dispatcher serves the whole test, because it has to put the sector data together across
    // packets; a new one for each packet would lose the earlier parts.
    Dispatcher window;
    const Dispatched reply = window(set.sends.first().data, kWindow);   // CD 4B: the base text alone
    QVERIFY(reply.ok);
    QVERIFY(reply.events(kEventLog).first().text.endsWith(QStringLiteral("16进制卡号：00000000")));

    const SimEffects read = f.reader->presentIcCard(kCard);
    QCOMPARE(read.sends.size(), 1);   // the sector data waits for the card report's ack
    const SimEffects acked = f.in(ackFrame(read.sends.first().data));
    QCOMPARE(acked.sends.size(), packets);

    QByteArray expected;
    // Reading starts at the sector named in the command and runs upwards: with three sectors these
    // are 4, 5 and 6, 144 bytes in all.
    for (int s = 4; s < 4 + sectors; ++s)
        expected += f.reader->lastIcCard()->sectorData(s);
    QList<RecordedEffect> dumps;
    for (const Outgoing &o : acked.sends) {
        QCOMPARE(quint8(o.data.at(0)), quint8(0xC3));
        const Dispatched out = window(o.data, kWindow);
        QVERIFY(out.ok);
        dumps += out.events(kEventSectorData);
    }
    // However many packets were sent, the window shows a single dump, with the sectors in order.
    QCOMPARE(dumps.size(), 1);
    QCOMPARE(dumps.first().text, hexDump(expected));
    // CardNuff must be empty once the dump is out, so that nothing of this card runs into the next
    // one.
    QVERIFY(window.state.CardNuff.isEmpty());
}

void TestSimReader::activeReadOff()
{
    Fixture f;
    f.in(activeReadFrame(4, false, kFactoryKey));
    // Makes sure active reading was on; otherwise the check after switching it off would prove
    // nothing.
    QVERIFY(f.reader->activeRead());
    f.in(cardNumberOnlyFrame(5));
    QVERIFY(!f.reader->activeRead());
    const SimEffects read = f.reader->presentIcCard(kCard);
    // The acknowledgement is where sector data would follow if active reading were still on.
    QCOMPARE(f.in(ackFrame(read.sends.first().data)).sends.size(), 0);
}

void TestSimReader::netParams_data()
{
    // Index into the record's fields. Address and port, columns 1 and 3, are left out because
    // changing them asks for a rebind, which has its own test.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("applied");
    QTest::newRow("device number") << 0 << "00042" << true;
    QTest::newRow("mask") << 2 << "255.255.0.0" << true;
    QTest::newRow("gateway") << 4 << "127.0.0.254" << true;
    QTest::newRow("gateway MAC") << 5 << "0A-0B-0C-0D-0E-0F" << true;
    QTest::newRow("server") << 6 << "127.0.0.3" << true;
    QTest::newRow("server MAC") << 7 << "1A-1B-1C-1D-1E-1F" << true;
    QTest::newRow("flags") << 8 << "11111111" << true;
    // Differs from the reader's factory serial in the last byte only, 79 instead of 78: the serial
    // decides which reader a broadcast frame is meant for.
    QTest::newRow("another reader's serial") << 10 << "12-34-56-79" << false;
}

void TestSimReader::netParams()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, applied);
    Fixture f;
    QStringList row = deviceRecordOf(params().deviceInfoReport())->fields();
    row[column] = text;
    const SimEffects fx = f.in(netParamsFrame(DeviceRecord::fromFields(row)).frame, true);
    QVERIFY(!fx.rebindTo);
    if (!applied) {
        QCOMPARE(eventNames(fx).last(), QStringLiteral("ignored"));
        QVERIFY(fx.sends.isEmpty());
        // The ignored frame must not leave a trace: the reader's report is still byte for byte
        // that of a fresh params().
        QCOMPARE(f.reader->params().deviceInfoReport(), params().deviceInfoReport());
        return;
    }
    // Restarted: the new report goes to the host and shows the edit.
    QCOMPARE(fx.sends.size(), 1);
    QCOMPARE(fx.sends[0].to, kHost);
    QCOMPARE(fx.sends[0].data, f.reader->params().deviceInfoReport());
    QCOMPARE(deviceRecordOf(fx.sends[0].data)->fields().at(column), text);
}

void TestSimReader::netParamsAddressChangeAsksForARebind()
{
    Fixture f;
    QStringList row = deviceRecordOf(params().deviceInfoReport())->fields();
    row[1] = QStringLiteral("127.0.0.16");
    row[3] = QStringLiteral("40000");
    const SimEffects fx = f.in(netParamsFrame(DeviceRecord::fromFields(row)).frame, true);
    // No report goes out yet. The reader asks for the new address and waits to be told through
    // addressTaken() or addressNotTaken() how that went.
    QVERIFY(fx.sends.isEmpty());
    QCOMPARE(*fx.rebindTo, (Destination{QStringLiteral("127.0.0.16"), 40000}));

    const SimEffects refused = f.reader->addressNotTaken(*fx.rebindTo, QStringLiteral("not here"));
    // After a failed rebind the reader goes on under its old address and port, and still sends one
    // report.
    QCOMPARE(f.reader->name(), QStringLiteral("127.0.0.5:39169"));
    QCOMPARE(refused.sends.size(), 1);

    // The same request is now answered the other way, which shows that the failure before it does
    // not block a later change. Only here do name and report take the new address.
    const SimEffects taken = f.reader->addressTaken(*fx.rebindTo);
    QCOMPARE(f.reader->name(), QStringLiteral("127.0.0.16:40000"));
    QCOMPARE(deviceRecordOf(taken.sends.first().data)->DEvIp, QStringLiteral("127.0.0.16"));
}

void TestSimReader::goneAfterNetParams_data()
{
    QTest::addColumn<bool>("gone");
    QTest::newRow("comes back") << false;
    QTest::newRow("gone") << true;
}

void TestSimReader::goneAfterNetParams()
{
    QFETCH(bool, gone);
    SimOptions o;
    o.goneAfterNetParams = gone;
    Fixture f(o);
    QStringList row = deviceRecordOf(params().deviceInfoReport())->fields();
    row[0] = QStringLiteral("00042");
    const SimEffects fx = f.in(netParamsFrame(DeviceRecord::fromFields(row)).frame, true);
    QCOMPARE(fx.sends.size(), gone ? 0 : 1);
    QCOMPARE(f.reader->gone(), gone);
    // Neither a search nor a card is answered any more.
    QCOMPARE(f.in(searchFrame()).sends.size(), gone ? 0 : 1);
    QCOMPARE(f.in(searchFrame(), true).sends.size(), gone ? 0 : 1);
    // In the row that comes back, this card report stays unacknowledged, and powerOn() below still
    // sends at once: the device report does not wait behind card reports.
    QCOMPARE(f.reader->presentIcCard(kCard).sends.size(), gone ? 0 : 1);
    QCOMPARE(f.reader->powerOn().sends.size(), gone ? 0 : 1);
    if (gone)
        QCOMPARE(eventNames(f.in(searchFrame())).last(), QStringLiteral("ignored"));
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSimReader)
#include "tst_sim_reader.moc"
