// Card reports C1, D1, CF, DF and the automatic reply: their lines and
// frames, and what the listener's own handling does with them
// (testing/dispatch.h; the order of their effects is a row of
// tst_net_datagramhandler's sequences).
#include "testing/dispatch.h"

#include "protocol/codec.h"
#include "protocol/wire.h"
#include "protocol/cardreports.h"
#include "protocol/outputs.h"
#include "protocol/sectors.h"
#include "protocol/texts.h"

#include <QDateTime>
#include <QtTest>

namespace {

const QString kTime = QStringLiteral("2024-03-05 09:05");   // fixed, never the wall clock
// The port differs from the 39169 the readers use in the neighbouring tests, so a reply sent to a
// fixed port instead of back to the source port would fail replyFrame().
const Destination kSender{QStringLiteral("192.168.1.228"), 50123};

// Together with the kind byte these eight make the nine bytes that an acknowledgement needs and
// that LastBuf remembers. Device and packet are stored low byte first: 01 00 is 1, 07 00 is 7.
const QByteArray kHead = QByteArray::fromHex("C0A801E4" "0100" "0700");   // address, device 1, packet 7

// A report of the given kind with the card bytes at the kind's offset.
QByteArray report(quint8 kind, const QByteArray &card, const QByteArray &serial = QByteArray::fromHex("A1B2"))
{
    QByteArray r(1, char(kind));
    r += kHead;
    // The filler values 55 and 66 appear in no expected line, so a decoder reading the card or the
    // serial one byte off gives a visibly wrong result. With a four-byte card the report is 14
    // bytes long before the serial for C1 and D1, and 15 for CF and DF.
    switch (kind) {
    case 0xC1: r += char(0x55); r += card; break;                 // 9 unused, 10..13 card
    case 0xD1: r += card; r += char(0x55); break;                 // 9..12 card, 13 unused
    default: r += QByteArray::fromHex("5566"); r += card; break;  // 9..10 unused, 11..14 card
    }
    return r + serial;
}

// The listener's handling of one report, with the window's reply settings.
Dispatched dispatch(const QByteArray &report, quint8 beep = 0, quint8 delay = 20, int refuseFrom = -1)
{
    // A new Dispatcher for each call means a new state whose LastBuf is still zero, so the same
    // report can be dispatched many times in a test without being taken for a repeat, which would
    // only be acknowledged.
    Dispatcher d(kTime);
    d.state.replyBeepPattern = beep;
    d.state.replyDisplayDelay = delay;
    // Sends are counted from 0 within the datagram: 0 refuses the acknowledgement and what
    // follows, 1 lets it go and refuses the reply, and the default -1 refuses nothing.
    d.refuseFrom = refuseFrom;
    return d(report, kSender);
}

// The expected acknowledgement, built by hand so that it does not depend on the encoder: 69, then
// bytes 1 to 8 of the report, its address, device and packet. The report must have at least nine
// bytes.
QByteArray ackOf(const QByteArray &r)
{
    return QByteArray(1, char(0x69)) + r.mid(1, 8);
}

// The length at which the last card byte is present: nine bytes of head, the unused bytes before
// the card, and the card's four. D1 needs only 13, because its unused byte comes after the card
// and may be missing; C1 needs 9 + 1 + 4 = 14, the leaves 9 + 2 + 4 = 15.
int shortest(quint8 kind)
{
    switch (kind) {
    case 0xC1: return 14;
    case 0xD1: return 13;
    default: return 15;
    }
}

} // namespace

// Checks card reports at two levels: the pure functions (line, decoding, reply text and frames)
// are called directly, while acknowledgements, replies and failures are observed as the recorded
// effects of a dispatch. QtTest runs a slot once for every row that the slot of the same name
// ending in _data adds, so the columns there and the QFETCH names and types must agree.
class TstNetCardReports : public QObject
{
    Q_OBJECT

private slots:
    void decodedLine_data()
    {
        QTest::addColumn<quint8>("kind");
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("decimal");
        // The hexadecimal number shows the bytes as received, the decimal one reads them low byte
        // first and pads to ten digits: 01 02 03 04 is 0x04030201 = 67305985, shown as 0067305985.
        const QByteArray c1234 = QByteArray::fromHex("01020304");
        const QByteArray cFF = QByteArray::fromHex("FFFFFFFF");
        const QByteArray c00 = QByteArray::fromHex("00000000");
        // FFFFFFFF is the largest card and fills all ten digits, which a signed 32-bit conversion
        // would turn into -1; zero shows that the padding does not depend on there being a digit
        // to print.
        for (quint8 kind : {quint8(0xC1), quint8(0xD1), quint8(0xCF), quint8(0xDF)}) {
            const QByteArray k = QByteArray(1, char(kind)).toHex().toUpper();
            QTest::newRow(k + " 01020304") << kind << c1234 << QStringLiteral("01020304") << QStringLiteral("0067305985");
            QTest::newRow(k + " FFFFFFFF") << kind << cFF << QStringLiteral("FFFFFFFF") << QStringLiteral("4294967295");
            QTest::newRow(k + " 00000000") << kind << c00 << QStringLiteral("00000000") << QStringLiteral("0000000000");
        }
    }
    void decodedLine()
    {
        QFETCH(quint8, kind);
        QFETCH(QByteArray, card);
        QFETCH(QString, hex);
        QFETCH(QString, decimal);
        const QString line = cardReportLine(report(kind, card));
        QVERIFY(line.contains(QStringLiteral("，16进制卡号：") + hex + QStringLiteral(" 转10进制卡号：") + decimal
                              + QStringLiteral("，硬件序列号：A1B2")));
        // For D1 the unused 55 lies directly before the serial, so this also shows that it is not
        // printed as part of it.
        QVERIFY(line.endsWith(QStringLiteral("，硬件序列号：A1B2")));
    }

    void fullLines()
    {
        const QByteArray card = QByteArray::fromHex("01020304");
        // The device number is padded to five digits, the packet number is not padded.
        const QString tail = QStringLiteral("，设备IP：192.168.1.228，机号：00001，数据包号：7，16进制卡号：01020304"
                                            " 转10进制卡号：0067305985，硬件序列号：A1B2");
        QCOMPARE(cardReportLine(report(0xC1, card)), QStringLiteral("数据解析：读IC卡号标识：C1") + tail);
        QCOMPARE(cardReportLine(report(0xD1, card)), QStringLiteral("数据解析：读ID卡号标识：D1") + tail);
        // Leave lines have a second colon after the packet label. It belongs to the expected text,
        // and removing it from the formatter breaks this test. The copy is needed because
        // replace() changes the string it is called on.
        const QString leaveTail = QString(tail).replace(QStringLiteral("数据包号：7"), QStringLiteral("数据包号：:7"));
        QCOMPARE(cardReportLine(report(0xCF, card)), QStringLiteral("数据解析：IC卡离开标识：CF") + leaveTail);
        QCOMPARE(cardReportLine(report(0xDF, card)), QStringLiteral("数据解析：ID卡离开标识：DF") + leaveTail);
    }

    void numbersLittleEndian()
    {
        QByteArray r = report(0xC1, QByteArray::fromHex("01020304"));
        r[5] = char(0xFF); r[6] = char(0xFF);   // device 65535
        r[7] = char(0x00); r[8] = char(0x01);   // packet 256
        // Read high byte first, 00 01 would be packet 1, so the 256 proves the byte order. Device
        // 65535 proves that the number is treated as unsigned.
        const QString line = cardReportLine(r);
        QVERIFY(line.contains(QStringLiteral("，机号：65535，数据包号：256，")));
    }

    void c1Of14AndOf13()
    {
        const QByteArray r14 = report(0xC1, QByteArray::fromHex("01020304"), QByteArray());
        QCOMPARE(r14.size(), 14);
        // With no serial bytes the label is still written and the line ends after its colon.
        QVERIFY(cardReportLine(r14).endsWith(QStringLiteral("0067305985，硬件序列号：")));

        // Without its 14th byte the card is incomplete. The acknowledgement goes out all the same,
        // since it needs only the first nine bytes and is sent before the report is decoded; the
        // failure then shows as the restart line.
        const Dispatched out = dispatch(r14.left(13));
        QVERIFY(!out.ok);
        QCOMPARE(out.describe(), QStringList({
            QStringLiteral("send 192.168.1.228:50123: 69 c0 a8 01 e4 01 00 07 00"),
            QStringLiteral("line: SendTo： 192.168.1.228:50123    Data：69 C0 A8 01 E4 01 00 07 00 "),
            QStringLiteral("event 2: Socket端口侦听线程正在重启..."),
        }));
    }

    // The values behind the line, by kind: packet and hardware serial sit
    // at the kind's own offsets.
    void structuredValues_data()
    {
        QTest::addColumn<quint8>("kind");
        QTest::newRow("C1") << quint8(0xC1);
        QTest::newRow("D1") << quint8(0xD1);
        QTest::newRow("CF") << quint8(0xCF);
        QTest::newRow("DF") << quint8(0xDF);
    }
    void structuredValues()
    {
        QFETCH(quint8, kind);
        // Three serial bytes, an odd number, show that the serial is whatever remains after the
        // kind's fixed part and not a field of fixed width.
        const auto c = decodeCardReport(report(kind, QByteArray::fromHex("01020304"), QByteArray::fromHex("A1B2C3")));
        QVERIFY(c);
        QCOMPARE(c->deviceNo, quint16(1));
        QCOMPARE(c->packet, quint16(7));
        QCOMPARE(c->cardNumber, 0x04030201u);
        QCOMPARE(c->hardwareSerial, QByteArray::fromHex("A1B2C3"));
        const auto bare = decodeCardReport(report(kind, QByteArray::fromHex("01020304"), QByteArray()));
        QVERIFY(bare);
        QVERIFY(bare->hardwareSerial.isEmpty());
    }

    void d1Of13()
    {
        // report() adds the unused byte 13 even when the serial is empty, so it has to be cut off
        // to leave 9 + 4 = 13 bytes.
        const QByteArray r13 = report(0xD1, QByteArray::fromHex("01020304"), QByteArray()).left(13);
        QCOMPARE(r13.size(), 13);
        QVERIFY(cardReportLine(r13).endsWith(QStringLiteral("0067305985，硬件序列号：")));
        const Dispatched whole = dispatch(r13);
        QVERIFY(whole.ok);
        // The acknowledgement and the automatic reply: a D1 without its trailing byte is handled
        // as a complete read. One byte less cuts into the card and fails.
        QCOMPARE(whole.sends().size(), 2);
        QVERIFY(!dispatch(r13.left(12)).ok);
    }

    void replyText()
    {
        const QString t = autoReplyText(67305985u, kTime);
        // 3 characters of label, 10 digits, 2 blanks, 16 characters of time and 30 blanks make 61.
        // The frame carries fewer of them, see replyFrame().
        QCOMPARE(t.size(), 61);
        QCOMPARE(t, QStringLiteral("卡号:0067305985  2024-03-05 09:05") + QString(30, QLatin1Char(' ')));
        QCOMPARE(autoReplyText(4294967295u, kTime).mid(3, 10), QStringLiteral("4294967295"));
        QCOMPARE(autoReplyText(0u, kTime).mid(3, 10), QStringLiteral("0000000000"));
    }

    void replyFrame()
    {
        const QByteArray r = report(0xC1, QByteArray::fromHex("01020304"));
        const Dispatched out = dispatch(r, 7, 200);
        QVERIFY(out.ok);
        const auto sends = out.sends();
        QCOMPARE(sends.size(), 2);
        const QByteArray reply = sends[1].frame;
        // Five bytes of head and 34 characters of text. The two Chinese characters take two bytes
        // each in GBK, so the text is 36 bytes and the frame 41. The text has 31 characters up to
        // the end of the time, hence the three closing blanks.
        QCOMPARE(reply.size(), 41);
        QCOMPARE(sends[1].to, kSender);   // the sender's source port, nothing else
        // Kind, device 1 low byte first, beep pattern 7, and the delay 200 as C8.
        QByteArray expected = QByteArray::fromHex("5A" "0100" "07" "C8");
        expected += QByteArray::fromHex("BFA8BAC5");   // 卡号 in GBK
        expected += QByteArray(":0067305985  2024-03-05 09:05   ");
        QCOMPARE(reply, expected);
    }

    // The reply frame is made without the text codec when it can be: the
    // same bytes as the display-and-beep frame of the reply text, whatever
    // the card, the device, the settings and the time.
    void replyFrameEqualsTheGeneralPath_data()
    {
        QTest::addColumn<quint32>("card");
        QTest::addColumn<QString>("time");
        QTest::newRow("zero") << 0u << kTime;
        QTest::newRow("largest") << 4294967295u << kTime;
        QTest::newRow("worked example") << 67305985u << QStringLiteral("2024-12-31 23:59");
        QTest::newRow("time of 15 characters") << 67305985u << QStringLiteral("2024-3-05 09:05");
        QTest::newRow("time of 17 characters") << 67305985u << QStringLiteral("12024-03-05 09:05");
        QTest::newRow("full-width digits") << 1u << QStringLiteral("２０２４-03-05 09:05");
        QTest::newRow("a time with no GBK form") << 1u << QStringLiteral("2024-03-05 09:0") + QChar(0x0E01);
        QTest::newRow("empty time") << 1u << QString();
    }
    void replyFrameEqualsTheGeneralPath()
    {
        QFETCH(quint32, card);
        QFETCH(QString, time);
        // 258 is 0x0102, whose two bytes differ, so swapping them would show; 0 and 65535 are the
        // ends of the range.
        for (const quint16 device : {quint16(0), quint16(258), quint16(65535)}) {
            const QByteArray expected = displayBeepFrame(device, 11, 255, autoReplyText(card, time)).frame;
            // Compared as hexadecimal so that a failure prints readable bytes. Where the general
            // path gives an empty frame, the shorter one must give an empty frame too.
            QCOMPARE(autoReplyFrame(device, 11, 255, card, time).toHex(' '), expected.toHex(' '));
        }
    }

    void replyTakesDeviceNumberAndSettings()
    {
        QByteArray r = report(0xD1, QByteArray::fromHex("FFFFFFFF"));
        r[5] = char(0x34); r[6] = char(0x12);   // device 0x1234
        const Dispatched out = dispatch(r, 11, 0);
        QVERIFY(out.ok);
        const QByteArray reply = out.sends().value(1).frame;
        QCOMPARE(reply.left(5), QByteArray::fromHex("5A" "3412" "0B" "00"));
        // Skips the five bytes of head and the four of the label in GBK, and starts at the colon.
        QVERIFY(reply.mid(9).startsWith(":4294967295  2024-03-05 09:05"));
    }

    void replyUsesTheHandlersClock()
    {
        Dispatcher d;
        int calls = 0;
        d.handler.setClock([&calls] { ++calls; return QStringLiteral("1999-12-31 23:59"); });
        const Dispatched read = d(report(0xC1, QByteArray::fromHex("01020304")), kSender);
        QVERIFY(read.ok);
        // One read asks the clock once. A clock with side effects, or a minute that turns in
        // between, therefore cannot give one reply two different times.
        QCOMPARE(calls, 1);
        QVERIFY(read.sends().value(1).frame.endsWith("1999-12-31 23:59   "));

        // Leave reports never ask for the time.
        QVERIFY(d(report(0xCF, QByteArray::fromHex("01020304")), kSender).ok);
        // The leave differs from the read in its kind, the first of the nine bytes LastBuf
        // compares, so it was handled as a new report and not as a repeat. The unchanged count
        // therefore comes from the leave's own handling.
        QCOMPARE(calls, 1);
    }

    // Without a clock of its own, the handler's time is get_time()'s.
    void replyTakesTheTimeOfDay()
    {
        SharedState state;
        DatagramHandler handler(state);
        // The minute may turn while the report is handled, so the time is taken before and after,
        // and the reply may carry either.
        const QString before = get_time(QDateTime::currentDateTime());
        const Handled h = handler.handle(report(0xC1, QByteArray::fromHex("01020304")), Peer());
        const QString after = get_time(QDateTime::currentDateTime());
        QCOMPARE(h.frameCount, 2);
        // The time starts at byte 22: 5 of head, then 4 of label, the colon, 10 digits and 2
        // blanks, together 17.
        const QByteArray time = h.frameBytes(1).mid(5 + 17, 16);
        QVERIFY2(time == before.toLatin1() || time == after.toLatin1(), time.constData());
    }

    void failedReplySend()
    {
        // The ack goes, the reply is refused: what was shown stays, and the
        // restart line follows, without the reply's send line.
        const Dispatched out = dispatch(report(0xC1, QByteArray::fromHex("01020304")), 0, 20, 1);
        QVERIFY(!out.ok);
        // In order: the acknowledgement, its send line, the device number (event 4), the decoded
        // line (event 2), and the restart line.
        QCOMPARE(out.effects.size(), 5);
        QCOMPARE(out.effects[2].code, 4);
        QCOMPARE(out.effects[3].code, 2);
        QCOMPARE(out.effects[4].describe(), QStringLiteral("event 2: ") + Texts::restartLine());
        QCOMPARE(out.sends().size(), 1);
    }

    void failedAckSend()
    {
        const Dispatched out = dispatch(report(0xC1, QByteArray::fromHex("01020304")), 0, 20, 0);
        QVERIFY(!out.ok);
        // The refused acknowledgement is the first thing the datagram does, so its send line, the
        // device number and the card line must not appear either.
        QCOMPARE(out.describe(), QStringList{QStringLiteral("event 2: ") + Texts::restartLine()});
    }

    void unencodableReplyTextFails()
    {
        // The emoji lies outside the characters GBK can express, so no reply frame can be built.
        // The failure comes from the encoding, not from a refused send, yet ends the datagram in
        // the same way.
        Dispatcher d(QStringLiteral("2024-03-05 0") + QString::fromUcs4(U"\U0001F600") + QStringLiteral(":05"));
        const Dispatched out = d(report(0xC1, QByteArray::fromHex("01020304")), kSender);
        QVERIFY(!out.ok);
        QCOMPARE(out.sends().size(), 1);   // only the ack
        QCOMPARE(out.events(4).size(), 1);
        QCOMPARE(out.events(2).size(), 2);   // the decoded line and the restart line
        QCOMPARE(out.events(2).last().text, Texts::restartLine());
    }

    void everyShortenedLength_data()
    {
        QTest::addColumn<quint8>("kind");
        QTest::newRow("C1") << quint8(0xC1);
        QTest::newRow("D1") << quint8(0xD1);
        QTest::newRow("CF") << quint8(0xCF);
        QTest::newRow("DF") << quint8(0xDF);
    }
    void everyShortenedLength()
    {
        QFETCH(quint8, kind);
        const QByteArray full = report(kind, QByteArray::fromHex("01020304"));
        // Runs from the empty datagram to the whole report. Lengths between shortest() and the
        // full size only cut the serial, which may be any length, so they have to succeed.
        for (int n = 0; n <= full.size(); ++n) {
            const QByteArray r(full.constData(), n);   // exactly n bytes
            const Dispatched out = dispatch(r);
            if (n < 9) {
                // Too short to be a report: only shown.
                QVERIFY(out.ok);
                QCOMPARE(out.fate, Handled::Fate::Shown);
                // The sender and the received bytes are recorded apart, in received, which is why
                // nothing is left here.
                QVERIFY(out.effects.isEmpty());
                QVERIFY(cardReportLine(r).isEmpty());
            } else if (n < shortest(kind)) {
                QVERIFY2(!out.ok, qPrintable(QString::number(n)));
                QCOMPARE(out.effects.size(), 3);   // the ack and its line, then the restart line
                // From nine bytes on, all cuts of a report have the same head, so the
                // acknowledgement of the full report is the right one for each.
                QCOMPARE(out.effects[0].frame, ackOf(full));
                QCOMPARE(out.effects[2].text, Texts::restartLine());
                QVERIFY(cardReportLine(r).isEmpty());
            } else {
                QVERIFY2(out.ok, qPrintable(QString::number(n)));
                const bool read = kind == 0xC1 || kind == 0xD1;
                // Both have the acknowledgement with its line, the device number and the card
                // line, which makes 4; a read adds the reply and its line.
                QCOMPARE(out.effects.size(), read ? 6 : 4);
                QVERIFY(!cardReportLine(r).isEmpty());
            }
        }
    }

    // The acknowledgement and the automatic reply written into a buffer of
    // the listener's: the same bytes as the general encoder's, and the reply
    // read back (readAutoReply(), the load generator's) to its device and card.
    void writersEqualTheEncoder_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<quint32>("card");
        QTest::addColumn<quint8>("beep");
        QTest::addColumn<quint8>("delay");
        QTest::addColumn<QString>("time");
        // The report column serves only the acknowledgement, and the card column only the reply,
        // so the two need not name the same card in a row.
        const QByteArray c1 = report(0xC1, QByteArray::fromHex("01020304"));
        QTest::newRow("worked example") << c1 << 67305985u << quint8(11) << quint8(255) << kTime;
        QTest::newRow("largest card") << report(0xD1, QByteArray::fromHex("FFFFFFFF")) << 4294967295u << quint8(0)
                                      << quint8(0) << kTime;
        QTest::newRow("zero card, last minute") << report(0xCF, QByteArray(4, 0)) << 0u << quint8(0xFF)
                                                << quint8(20) << QStringLiteral("2024-12-31 23:59");
        // 0A 0B 0C 0D read low byte first is 0x0D0C0B0A = 218893066.
        QTest::newRow("the window's defaults") << report(0xDF, QByteArray::fromHex("0A0B0C0D")) << 218893066u
                                               << quint8(0) << quint8(20) << kTime;
        QTest::newRow("a time of the general path") << c1 << 1u << quint8(7) << quint8(200)
                                                    << QStringLiteral("２０２４-03-05 09:05");
        // Every character after the card number two bytes in GBK: the longest
        // reply there is (the display takes 34 characters).
        QTest::newRow("longest text") << c1 << 4294967295u << quint8(11) << quint8(255)
                                      << QStringLiteral("２０２４年１２月３１日２３时５９分５９秒钟");
        QTest::newRow("a time of 16 characters, one of them GBK") << c1 << 99u << quint8(1) << quint8(2)
                                                                  << QStringLiteral("2024-03-05 09时05");
        QTest::newRow("a time with no GBK form") << c1 << 1u << quint8(11) << quint8(255)
                                                 << QStringLiteral("2024-03-05 09:0") + QChar(0x0E01);
        QTest::newRow("empty time") << c1 << 5u << quint8(11) << quint8(255) << QString();
    }
    void writersEqualTheEncoder()
    {
        // From here on the name report means the fetched bytes and hides the helper function of
        // that name.
        QFETCH(QByteArray, report);
        QFETCH(quint32, card);
        QFETCH(quint8, beep);
        QFETCH(quint8, delay);
        QFETCH(QString, time);
        char ack[kAckSize + 1] = {};
        // writeAck() is given no length, so its caller must already know that the report has nine
        // bytes.
        QCOMPARE(writeAck(report.constData(), ack), kAckSize);
        QCOMPARE(QByteArray(ack, kAckSize), encode(Acknowledgement{report.mid(1, 8)}));
        for (const quint16 device : {quint16(0), quint16(258), quint16(65535)}) {
            const QByteArray expected = displayBeepFrame(device, beep, delay, autoReplyText(card, time)).frame;
            // If kAutoReplyMaxSize were too small for the longest row, the writer would return 0
            // and the comparison below would fail.
            char reply[kAutoReplyMaxSize];
            const int size = writeAutoReply(device, beep, delay, card, time, reply, sizeof reply);
            QCOMPARE(QByteArray(reply, size).toHex(' '), expected.toHex(' '));
            // A text with no GBK form gives no frame, reported by the writer as size 0, and there
            // is nothing to read back.
            if (expected.isEmpty()) {
                QCOMPARE(size, 0);
                continue;
            }
            // No room, no frame: nothing is written past the buffer.
            QCOMPARE(writeAutoReply(device, beep, delay, card, time, reply, expected.size() - 1), 0);
            // size is still that of the successful call above, not of the refused one.
            const std::optional<AutoReply> read = readAutoReply(reply, size);
            QVERIFY(read);
            QCOMPARE(read->deviceNo, device);
            QCOMPARE(read->cardNumber, card);
        }
    }

    // What the load generator takes for an automatic reply: a whole 5A whose
    // text starts with 卡号: and ten digits that make a card number; nothing else.
    void readingAReply_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("device");   // -1: no reply
        QTest::addColumn<qint64>("card");
        const QByteArray reply = autoReplyFrame(258, 11, 255, 4294967295u, kTime);
        const int digits = 10;   // after the 5A's head, 卡号 and the colon
        QByteArray other = reply;
        other[0] = char(0x5B);
        QByteArray notDigit = reply;
        // The last of the ten digits, byte 19, so a reader that stops checking early would accept
        // it.
        notDigit[digits + 9] = 'x';
        QByteArray tooLarge = reply;
        // One more than the largest quint32, with the same ten digits, so only the range check can
        // reject it.
        tooLarge.replace(digits, 10, "4294967296");
        QTest::newRow("a reply") << reply << 258 << qint64(4294967295u);
        // 39 is the head's 5 bytes plus 34 of text, the size of a 5A with one byte per character.
        // Here it cuts two of the three closing blanks and leaves the card untouched.
        QTest::newRow("its shortest whole form") << reply.left(39) << 258 << qint64(4294967295u);
        QTest::newRow("too short for a 5A") << reply.left(38) << -1 << qint64(0);
        QTest::newRow("another kind") << other << -1 << qint64(0);
        QTest::newRow("a digit that is none") << notDigit << -1 << qint64(0);
        QTest::newRow("a number past 32 bits") << tooLarge << -1 << qint64(0);
        QTest::newRow("another text") << encode(DisplayBeepCommand{1, 0, 20, QByteArray(34, ' ')}) << -1 << qint64(0);
        QTest::newRow("empty") << QByteArray() << -1 << qint64(0);
    }
    void readingAReply()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, device);
        QFETCH(qint64, card);
        const std::optional<AutoReply> read = readAutoReply(datagram.constData(), datagram.size());
        // A device number is unsigned, so -1 cannot collide with a real one.
        QCOMPARE(bool(read), device >= 0);
        if (read) {
            QCOMPARE(int(read->deviceNo), device);
            QCOMPARE(qint64(read->cardNumber), card);
        }
    }

    // A listener decodes card after card into one value: the same report as
    // a fresh decoding gives, whatever came before it.
    void decodingIntoOneValue()
    {
        // The order matters: an empty serial follows one of eight bytes, another kind and a cut
        // report come between good ones, and a short report follows one with 900 serial bytes. A
        // serial, kind or fault left over from the decoding before would show in the next
        // comparison.
        const QList<QByteArray> reports{
            report(0xC1, QByteArray::fromHex("01020304")),
            report(0xD1, QByteArray::fromHex("FFFFFFFF"), QByteArray::fromHex("A1B2C3D4E5F60708")),
            report(0xD1, QByteArray::fromHex("01020304"), QByteArray()).left(13),
            report(0xCF, QByteArray::fromHex("0A0B0C0D")),
            QByteArray::fromHex("F3C0A8016400000000000000"),
            report(0xC1, QByteArray::fromHex("01020304")).left(12),
            report(0xDF, QByteArray::fromHex("01020304"), QByteArray(900, char(0xAB))),
            report(0xC1, QByteArray::fromHex("05060708"), QByteArray()),
        };
        DecodedFrame into;
        for (const QByteArray &r : reports) {
            decodeFrame(r, into);
            const DecodedFrame fresh = decodeFrame(r);
            QCOMPARE(into.ok(), fresh.ok());
            QCOMPARE(into.code, fresh.code);
            QCOMPARE(into.kind, fresh.kind);
            QCOMPARE(into.size, fresh.size);
            // Only the part that the outcome makes meaningful is compared: the frame after a
            // success, the fault after a failure.
            if (fresh.ok())
                QVERIFY(into.frame == fresh.frame);
            else
                QCOMPARE(int(into.fault), int(fresh.fault));
        }
    }

    void otherKindHasNoLine()
    {
        // Sixteen bytes are enough for any of the card kinds, so the empty line is due to the kind
        // and not to the length.
        QVERIFY(cardReportLine(QByteArray::fromHex("C3C0A801E40100070000000000000000")).isEmpty());
    }
};

// Runs without an application object, which suffices because nothing here needs an event loop.
QTEST_APPLESS_MAIN(TstNetCardReports)
#include "tst_net_cardreports.moc"
