// Sector reports C3, C5 and CD through the listener's own handling
// (testing/dispatch.h), with the two guards of the C3 reassembly: a
// completed transfer always leaves CardNuff empty, and CardNuff never grows
// beyond 255 * 48 bytes.
#include "testing/dispatch.h"

#include "protocol/format.h"
#include "protocol/texts.h"
#include "protocol/wire.h"
#include "protocol/sectors.h"
#include "protocol/sectorlines.h"

#include <QtTest>

namespace {

const QByteArray kAddr = QByteArray::fromHex("C0A801E4");   // 192.168.1.228
const Destination kReader{QStringLiteral("192.168.1.228"), 39169};

// What one report shows through the listener's own handling, CardNuff being
// `nuff` before and after: its effects, but for the restart line that ends
// a failure (ok says whether it failed).
Dispatched show(const QByteArray &report, QByteArray &nuff)
{
    Dispatcher d;
    d.state.CardNuff = nuff;
    Dispatched out = d(report, kReader);
    nuff = d.state.CardNuff;
    if (!out.ok) {
        Q_ASSERT(out.effects.last().text == Texts::restartLine());
        out.effects.removeLast();
    }
    return out;
}
Dispatched show(const QByteArray &report)
{
    QByteArray nuff;
    return show(report, nuff);
}
const QByteArray kCard = QByteArray::fromHex("01020304");

QByteArray units(char fill, int n) { return QByteArray(n * 48, fill); }

QByteArray c3(quint8 total, quint8 before, quint8 here, quint16 packet, const QByteArray &payload)
{
    QByteArray r(1, char(0xC3));
    r += kAddr;
    r += QByteArray::fromHex("0100");   // device 1
    r += char(packet & 0xFF);
    r += char(packet >> 8);
    r += char(total);
    r += char(before);
    r += char(here);
    r += kCard;
    return r + payload;
}

QString c3Line(int packet)
{
    return QStringLiteral("数据解析：读IC卡扇区标识：C3，设备IP：192.168.1.228，机号：00001，数据包号：")
           + QString::number(packet) + QStringLiteral("，16进制卡号：01020304，读卡信息已在扇区数据栏显示！");
}

QByteArray c5(quint8 sector, quint8 result, const QByteArray &data)
{
    QByteArray r(1, char(0xC5));
    r += kAddr;
    r += QByteArray::fromHex("0100");
    r += char(0x77);   // unused
    r += kCard;
    r += char(sector);
    r += char(result);
    return r + data;
}
const QString kC5Base = QStringLiteral("数据解析：读IC卡扇区标识：C5，设备IP：192.168.1.228，机号：00001，16进制卡号：01020304");

QByteArray cd(quint8 command, quint8 result)
{
    QByteArray r(1, char(0xCD));
    r += char(command);
    r += kAddr;
    r += QByteArray::fromHex("0100");
    r += char(0x77);   // unused
    r += kCard;
    r += char(0x66);   // unused
    r += char(result);
    return r;
}
const QString kCdBase = QStringLiteral("数据解析：写IC卡扇区标识：CD，设备IP：192.168.1.228，机号：00001，16进制卡号：01020304");

} // namespace

class TstNetSectorReports : public QObject
{
    Q_OBJECT

private slots:
    // ---- C3 -------------------------------------------------------------

    // packets: "total before here packet fill" each, the payload being `here`
    // units of the fill byte. shows: what each packet shows: "" nothing,
    // "line dump" a completed transfer, "line !" the line and then a failure.
    // dump: the fill of each unit the completed dump holds, in order.
    void transfers_data()
    {
        QTest::addColumn<QStringList>("packets");
        QTest::addColumn<QStringList>("shows");
        QTest::addColumn<QString>("dump");

        QTest::newRow("three packets") << QStringList{"3 0 1 1 11", "3 1 1 2 22", "3 2 1 3 33"}
                                       << QStringList{"", "", "line dump"} << "11 22 33";
        QTest::newRow("one packet") << QStringList{"1 0 1 9 5A"} << QStringList{"line dump"} << "5A";
        QTest::newRow("two units, then one") << QStringList{"3 0 2 1 AA", "3 2 1 2 BB"}
                                             << QStringList{"", "line dump"} << "AA AA BB";
        QTest::newRow("out of order: joined as they arrive")
            << QStringList{"3 1 1 2 22", "3 0 1 1 11", "3 2 1 3 33"} << QStringList{"", "", "line dump"} << "22 11 33";
        // Byte 9 zero: every packet completes, and the empty dump empties the field.
        QTest::newRow("byte 9 zero") << QStringList{"0 0 1 1 11", "0 0 0 2 00"}
                                     << QStringList{"line dump", "line dump"} << "";
        // Left as it is (a residual risk): a transfer whose last packet is
        // lost never completes, so its bytes lead the next one, whose dump
        // shows the first byte9*48 bytes; the buffer is emptied.
        QTest::newRow("last packet lost") << QStringList{"2 0 1 1 11", "1 0 1 5 55"}
                                          << QStringList{"", "line dump"} << "11";
        // A lost middle packet: the last one passes the completion test (1 + 2
        // >= 3) with 96 bytes held; its line, then the failure, and the bytes
        // must not lead the next transfer's dump.
        QTest::newRow("middle packet lost") << QStringList{"3 0 1 1 11", "3 2 1 3 33", "1 0 1 4 44"}
                                            << QStringList{"", "line !", "line dump"} << "44";
    }

    void transfers()
    {
        QFETCH(QStringList, packets);
        QFETCH(QStringList, shows);
        QFETCH(QString, dump);

        QByteArray nuff;
        QByteArray expectedDump;
        for (const QString &fill : dump.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            expectedDump += units(char(fill.toUInt(nullptr, 16)), 1);
        for (int i = 0; i < packets.size(); ++i) {
            const QStringList f = packets.at(i).split(QLatin1Char(' '));
            const int here = f.at(2).toInt();
            const int packet = f.at(3).toInt();
            const Dispatched out = show(c3(quint8(f.at(0).toInt()), quint8(f.at(1).toInt()), quint8(here),
                                           quint16(packet), units(char(f.at(4).toUInt(nullptr, 16)), here)),
                                        nuff);
            const bool ok = out.ok;
            QStringList got;
            for (const RecordedEffect &e : out.effects) {
                QCOMPARE(int(e.kind), int(RecordedEffect::Event));
                if (e.code == 2) {
                    QCOMPARE(e.text, c3Line(packet));
                    got << QStringLiteral("line");
                } else {
                    QCOMPARE(e.code, 5);
                    QCOMPARE(e.text, hexDump(expectedDump));
                    got << QStringLiteral("dump");
                }
            }
            if (!ok)
                got << QStringLiteral("!");
            QCOMPARE(got.join(QLatin1Char(' ')), shows.at(i));
            // Whatever completes, shown or not, leaves nothing behind.
            if (!shows.at(i).isEmpty())
                QVERIFY(nuff.isEmpty());
        }
    }

    void dumpFormat()
    {
        QByteArray payload;
        for (int i = 0; i < 48 * 3; ++i)
            payload += char(i);
        const Dispatched out = show(c3(3, 0, 3, 1, payload));
        QVERIFY(out.ok);
        const QString dump = out.events(5).value(0).text;
        QCOMPARE(dump.size(), 432);
        QVERIFY(dump.startsWith(QStringLiteral("00 01 02 ")));
        QVERIFY(dump.endsWith(QStringLiteral("8E 8F ")));
        QVERIFY(out.sends().isEmpty());
    }

    void growthCap()
    {
        QByteArray nuff;
        // A transfer announced as 255 units that never completes (byte 10
        // stays 0): 51 packets of 5 units fill the buffer to exactly 255*48.
        for (int i = 0; i < 51; ++i) {
            const Dispatched out = show(c3(255, 0, 5, quint16(i), units(char(i), 5)), nuff);
            QVERIFY(out.ok);
            QVERIFY(out.effects.isEmpty());
        }
        QCOMPARE(nuff.size(), 255 * 48);
        // One more unit would pass the cap: the buffer is dropped, failure.
        const Dispatched over = show(c3(255, 0, 1, 51, units('\x77', 1)), nuff);
        QVERIFY(!over.ok);
        QVERIFY(nuff.isEmpty());
        QVERIFY(over.effects.isEmpty());
        // The next transfer starts clean.
        const Dispatched next = show(c3(1, 0, 1, 52, units('\x44', 1)), nuff);
        QVERIFY(next.ok);
        QCOMPARE(next.events(5).value(0).text, hexDump(units('\x44', 1)));
    }

    void largestTransferFitsTheCap()
    {
        QByteArray nuff;
        QByteArray all;
        QList<RecordedEffect> dumps;
        for (int i = 0; i < 51; ++i) {
            const QByteArray payload = units(char(i), 5);
            all += payload;
            const Dispatched out = show(c3(255, quint8(i * 5), 5, quint16(i), payload), nuff);
            QVERIFY(out.ok);
            dumps += out.events(5);
        }
        QCOMPARE(dumps.size(), 1);
        QCOMPARE(dumps.value(0).text, hexDump(all));
        QCOMPARE(dumps.value(0).text.size(), 255 * 48 * 3);
        QVERIFY(nuff.isEmpty());
    }

    void capCountsWhatIsHeld()
    {
        QByteArray nuff(255 * 48 - 10, '\x01');
        // A truncated payload of 10 bytes still fits: appended, then the short-payload failure.
        const Dispatched fits = show(c3(255, 0, 1, 1, QByteArray(10, '\x02')), nuff);
        QVERIFY(!fits.ok);
        QCOMPARE(nuff.size(), 255 * 48);
        // Eleven bytes would not fit: dropped.
        nuff = QByteArray(255 * 48 - 10, '\x01');
        const Dispatched over = show(c3(255, 0, 1, 1, QByteArray(11, '\x02')), nuff);
        QVERIFY(!over.ok);
        QVERIFY(nuff.isEmpty());
        QVERIFY(fits.effects.isEmpty());
        QVERIFY(over.effects.isEmpty());
    }

    void shortPayloadAppendsWhatItHolds()
    {
        QByteArray nuff;
        const Dispatched first = show(c3(3, 0, 1, 1, units('\x11', 1)), nuff);
        QVERIFY(first.ok);
        // Two units announced, 50 bytes held; would not complete anyway.
        const Dispatched second = show(c3(3, 1, 2, 2, QByteArray(50, '\x22')), nuff);
        QVERIFY(!second.ok);
        QCOMPARE(nuff, units('\x11', 1) + QByteArray(50, '\x22'));
        QVERIFY(first.effects.isEmpty());
        QVERIFY(second.effects.isEmpty());
    }

    void shorterThanTwelve()
    {
        // Bytes 9..11 cannot be read: nothing appended, CardNuff untouched
        // (shorter than nine, the datagram is only shown).
        const QByteArray full = c3(1, 0, 1, 1, units('\x11', 1));
        for (int n = 0; n < 12; ++n) {
            QByteArray nuff("keep");
            const Dispatched out = show(QByteArray(full.constData(), n), nuff);
            QCOMPARE(out.ok, n < 9);
            QCOMPARE(nuff, QByteArray("keep"));
            QVERIFY(out.effects.isEmpty());
        }
    }

    void shorterThanSixteenThatCompletes()
    {
        // Byte 11 = 0 and the transfer completes, but the card number (12..15)
        // is cut: nothing shown, and CardNuff is emptied like after any completed transfer.
        const QByteArray full = c3(2, 2, 0, 3, QByteArray());
        QCOMPARE(full.size(), 16);
        for (int n = 12; n < 16; ++n) {
            QByteArray nuff = units('\x11', 1);
            const Dispatched out = show(QByteArray(full.constData(), n), nuff);
            QVERIFY(!out.ok);
            QVERIFY(out.effects.isEmpty());
            QVERIFY(nuff.isEmpty());
        }
        // The same 12..15 bytes with the transfer not yet complete: nothing at all.
        const QByteArray waiting = c3(3, 1, 0, 3, QByteArray());
        for (int n = 12; n < 16; ++n) {
            QByteArray nuff = units('\x11', 1);
            const Dispatched out = show(QByteArray(waiting.constData(), n), nuff);
            QVERIFY(out.ok);
            QVERIFY(out.effects.isEmpty());
            QCOMPARE(nuff, units('\x11', 1));
        }
    }

    void everyShortenedLength()
    {
        const QByteArray full = c3(1, 0, 1, 1, units('\x11', 1));
        QCOMPARE(full.size(), 64);
        for (int n = 0; n <= full.size(); ++n) {
            QByteArray nuff;
            const Dispatched out = show(QByteArray(full.constData(), n), nuff);
            const bool whole = n == 64;
            QCOMPARE(out.ok, whole || n < 9);
            QCOMPARE(out.effects.size(), whole ? 2 : 0);
            // Short payloads leave what they held (no completion test).
            QCOMPARE(nuff.size(), whole ? 0 : qMax(0, n - 16));
        }
    }

    // ---- C5 -------------------------------------------------------------

    void readReplySuccess()
    {
        QByteArray data;
        for (int i = 0; i < 48; ++i)
            data += char(0xA0 + i);
        const Dispatched out = show(c5(5, 0, data));
        QVERIFY(out.ok);
        QCOMPARE(out.effects.size(), 2);
        QCOMPARE(out.effects[0].code, 2);
        QCOMPARE(out.effects[0].text, kC5Base + QStringLiteral("，读取 5 扇区数据成功！"));
        QCOMPARE(out.effects[1].code, 5);
        QCOMPARE(out.effects[1].text, hexDump(data));
        QVERIFY(out.sends().isEmpty());
    }

    // The values behind the lines, for a program that acts on the answer.
    void structuredValues()
    {
        const QByteArray data = units('\x5A', 1);
        const SectorReport ok = sectorReadReplyLine(*decodeSectorReadReply(c5(5, 0, data)));
        QCOMPARE(ok.sector, 5);
        QCOMPARE(ok.result, 0);
        QCOMPARE(ok.deviceNo, quint16(1));
        QCOMPARE(ok.data, data);
        const SectorReport refused = sectorReadReplyLine(*decodeSectorReadReply(c5(5, 12, QByteArray())));
        QCOMPARE(refused.result, 12);
        QVERIFY(refused.data.isEmpty());

        const SectorReport written = sectorWriteReplyLine(*decodeSectorWriteReply(cd(0x3D, 0x0B)));
        QCOMPARE(written.command, quint8(0x3D));
        QCOMPARE(written.result, 0x0B);
        QCOMPARE(written.deviceNo, quint16(1));
        // An answer to another command carries no result the line shows.
        const SectorReport other = sectorWriteReplyLine(*decodeSectorWriteReply(cd(0x4B, 0x00)));
        QCOMPARE(other.result, -1);
        QCOMPARE(other.command, quint8(0x4B));

        QByteArray nuff;
        QVERIFY(sectorDataLine(*decodeSectorData(c3(2, 0, 1, 1, units('\x11', 1))), nuff).data.isEmpty());
        const SectorReport done = sectorDataLine(*decodeSectorData(c3(2, 1, 1, 2, units('\x22', 1))), nuff);
        QCOMPARE(done.data, units('\x11', 1) + units('\x22', 1));
        QCOMPARE(done.deviceNo, quint16(1));
    }

    void readReplySectorFifteen()
    {
        const Dispatched out = show(c5(15, 0, units('\0', 1)));
        QVERIFY(out.ok);
        QVERIFY(out.effects[0].text.endsWith(QStringLiteral("，读取 15 扇区数据成功！")));
    }

    void readReplyFailures_data()
    {
        QTest::addColumn<quint8>("result");
        QTest::addColumn<QString>("ending");
        QTest::newRow("12") << quint8(12) << QStringLiteral("，卡密码认证失败！本次读卡失败！");
        QTest::newRow("0A") << quint8(0x0A) << QStringLiteral("，读卡失败，错误代码：0A");
        QTest::newRow("FF") << quint8(0xFF) << QStringLiteral("，读卡失败，错误代码：FF");
        QTest::newRow("01") << quint8(0x01) << QStringLiteral("，读卡失败，错误代码：01");
    }
    void readReplyFailures()
    {
        QFETCH(quint8, result);
        QFETCH(QString, ending);
        const Dispatched out = show(c5(5, result, QByteArray()));
        QVERIFY(out.ok);
        QCOMPARE(out.effects.size(), 1);
        QCOMPARE(out.effects[0].code, 2);
        QCOMPARE(out.effects[0].text, kC5Base + ending);
    }

    void readReplyThresholds()
    {
        const QByteArray ok0 = c5(5, 0, units('\x11', 1));
        QCOMPARE(ok0.size(), 62);
        for (int n = 0; n <= 62; ++n) {
            const Dispatched out = show(QByteArray(ok0.constData(), n));
            QCOMPARE(out.ok, n >= 62 || n < 9);
            QCOMPARE(out.effects.size(), n >= 62 ? 2 : 0);
        }
        const QByteArray bad = c5(5, 12, units('\x11', 1));
        for (int n = 0; n <= bad.size(); ++n) {
            const Dispatched out = show(QByteArray(bad.constData(), n));
            QCOMPARE(out.ok, n >= 14 || n < 9);
            QCOMPARE(out.effects.size(), n >= 14 ? 1 : 0);
        }
    }

    // ---- CD -------------------------------------------------------------

    void writeReply_data()
    {
        QTest::addColumn<quint8>("command");
        QTest::addColumn<quint8>("result");
        QTest::addColumn<QString>("ending");
        QTest::newRow("3D/0B") << quint8(0x3D) << quint8(0x0B) << QStringLiteral("，写卡失败，错误代码:0B");
        QTest::newRow("3D/00") << quint8(0x3D) << quint8(0x00) << QStringLiteral("，写卡成功！");
        QTest::newRow("3D/0C") << quint8(0x3D) << quint8(0x0C) << QStringLiteral("，卡密码认证失败，写卡失败！");
        QTest::newRow("3A/00") << quint8(0x3A) << quint8(0x00) << QStringLiteral("，更改卡密码成功！");
        QTest::newRow("3A/0C") << quint8(0x3A) << quint8(0x0C) << QStringLiteral("，卡密码认证失败，更改卡密码失败！");
        QTest::newRow("3A/AB") << quint8(0x3A) << quint8(0xAB) << QStringLiteral("，更改卡密码失败，错误代码:AB");
        QTest::newRow("4B/00") << quint8(0x4B) << quint8(0x00) << QString();
        QTest::newRow("4B/0C") << quint8(0x4B) << quint8(0x0C) << QString();
    }
    void writeReply()
    {
        QFETCH(quint8, command);
        QFETCH(quint8, result);
        QFETCH(QString, ending);
        const Dispatched out = show(cd(command, result));
        QVERIFY(out.ok);
        QCOMPARE(out.effects.size(), 1);
        QCOMPARE(out.effects[0].code, 2);
        QCOMPARE(out.effects[0].text, kCdBase + ending);
    }

    void writeReplyThresholds_data()
    {
        QTest::addColumn<quint8>("command");
        QTest::addColumn<int>("needed");
        QTest::newRow("3A") << quint8(0x3A) << 15;
        QTest::newRow("3D") << quint8(0x3D) << 15;
        QTest::newRow("4B") << quint8(0x4B) << 14;
        QTest::newRow("00") << quint8(0x00) << 14;
    }
    void writeReplyThresholds()
    {
        QFETCH(quint8, command);
        QFETCH(int, needed);
        const QByteArray full = cd(command, 0) + QByteArray("tail");
        for (int n = 0; n <= full.size(); ++n) {
            const Dispatched out = show(QByteArray(full.constData(), n));
            QCOMPARE(out.ok, n >= needed || n < 9);
            QCOMPARE(out.effects.size(), n >= needed ? 1 : 0);
        }
    }

    // The reply's layout and its line agree on every command byte: a result
    // after the head exactly when the line ends in what became of it.
    void writeReplyEveryCommand()
    {
        for (int command = 0; command < 256; ++command) {
            const bool hasResult = sectorWriteReplyHasResult(quint8(command));
            const QByteArray full = cd(quint8(command), 0);
            QCOMPARE(neededSectorWriteReply(full), hasResult ? 15 : 14);
            const std::optional<SectorWriteReply> reply = decodeSectorWriteReply(full);
            QVERIFY(reply);
            const SectorReport line = sectorWriteReplyLine(*reply);
            QVERIFY(line.ok && line.hasLine);
            QCOMPARE(line.result, hasResult ? 0 : -1);
            QCOMPARE(line.line.endsWith(QStringLiteral("成功！")), hasResult);
        }
    }
};

QTEST_APPLESS_MAIN(TstNetSectorReports)
#include "tst_net_sectorreports.moc"
