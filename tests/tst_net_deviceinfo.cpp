// Device information report F2 and address report F3: their decoding, and
// what the listener's own handling does with them (testing/dispatch.h).
#include "testing/dispatch.h"

#include "protocol/texts.h"
#include "protocol/devicerecord.h"

#include <QtTest>

namespace {

// A 47-byte report as a reader sends it, worked by hand.
QByteArray example()
{
    // fromHex skips the blanks, so the bytes read as a capture prints them.
    return QByteArray::fromHex("F2 C0 A8 01 E4 FF FF FF 00 01 99 01 00 C0 A8 01 01 00 11 22 33 44 55 "
                               "C0 A8 01 64 66 77 88 99 AA BB 02 25 12 34 56 78 A1 B2 C3 D4 E5 F6 07 08");
}

// The same reader the example report describes: its bytes 1 to 4 are this address, and bytes 9 and
// 10, 01 99 read low byte first, give 0x9901 = 39169.
const Destination kReader{QStringLiteral("192.168.1.228"), 39169};

// Builds a new Dispatcher for each call, so no state left by one report can change what the next
// one shows.
Dispatched dispatch(const QByteArray &report)
{
    Dispatcher d;
    return d(report, kReader);
}

// Fourteen columns, some of them derived. 10010110 and 150 are one value, joined from bytes 33 and
// 34. The second MAC from the end puts 16-88, which the report does not carry, before the four
// bytes 35 to 38. The last column is bytes 39 to 44 in reverse order.
const QString kExampleRecord = QStringLiteral(
    "00001,192.168.1.228,255.255.255.0,39169,192.168.1.1,00-11-22-33-44-55,192.168.1.100,"
    "66-77-88-99-AA-BB,10010110,150,12-34-56-78,16-88-12-34-56-78,A1B2C3D4E5F60708,F6-E5-D4-C3-B2-A1");

} // namespace

// QtTest runs each private slot as a test and feeds it the rows of the slot of the same name
// ending in _data. Column values are checked on deviceRecordOf directly; success, fate and effects
// are checked through dispatch, which takes the listener's path.
class TstNetDeviceInfo : public QObject
{
    Q_OBJECT

private slots:
    void exampleIs47Bytes()
    {
        // The offsets and cut lengths in the other tests count on this size: 39 bytes up to the
        // serial, then its 8.
        QCOMPARE(example().size(), 47);
    }

    void workedExample()
    {
        const auto rec = deviceRecordOf(example());
        // QVERIFY leaves the test when it fails, so an empty result is never dereferenced below.
        QVERIFY(rec);
        QCOMPARE(rec->text(), kExampleRecord);
        QCOMPARE(rec->fields().size(), 14);
        QCOMPARE(rec->DevNo, QStringLiteral("00001"));
        QCOMPARE(rec->DEvIp, QStringLiteral("192.168.1.228"));
        QCOMPARE(rec->DevMask, QStringLiteral("255.255.255.0"));
        QCOMPARE(rec->DevPort, QStringLiteral("39169"));
        QCOMPARE(rec->DevGetway, QStringLiteral("192.168.1.1"));
        QCOMPARE(rec->GetwayMac, QStringLiteral("00-11-22-33-44-55"));
        QCOMPARE(rec->ServeIp, QStringLiteral("192.168.1.100"));
        QCOMPARE(rec->ServerMac, QStringLiteral("66-77-88-99-AA-BB"));
        QCOMPARE(rec->Search, QStringLiteral("10010110"));
        QCOMPARE(rec->Beep, QStringLiteral("150"));
        QCOMPARE(rec->FactorySerial, QStringLiteral("12-34-56-78"));
        QCOMPARE(rec->DevMac, QStringLiteral("16-88-12-34-56-78"));
        QCOMPARE(rec->SerialNum, QStringLiteral("A1B2C3D4E5F60708"));
        QCOMPARE(rec->HCMac, QStringLiteral("F6-E5-D4-C3-B2-A1"));
    }

    // Cuts inside the serial, which starts at byte 39. The reversed MAC takes at most its first
    // six bytes. With fewer, each byte present keeps a dash before it, so 42 bytes leave A1 B2 C3
    // and give -C3-B2-A1; from 45 on the leading dash is gone.
    void cutLengths_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("hcmac");
        QTest::newRow("39") << 39 << QString() << QString();
        QTest::newRow("40") << 40 << QStringLiteral("A1") << QStringLiteral("-A1");
        QTest::newRow("42") << 42 << QStringLiteral("A1B2C3") << QStringLiteral("-C3-B2-A1");
        QTest::newRow("44") << 44 << QStringLiteral("A1B2C3D4E5") << QStringLiteral("-E5-D4-C3-B2-A1");
        QTest::newRow("45") << 45 << QStringLiteral("A1B2C3D4E5F6") << QStringLiteral("F6-E5-D4-C3-B2-A1");
        QTest::newRow("46") << 46 << QStringLiteral("A1B2C3D4E5F607") << QStringLiteral("F6-E5-D4-C3-B2-A1");
    }
    void cutLengths()
    {
        QFETCH(int, length);
        QFETCH(QString, serial);
        QFETCH(QString, hcmac);
        const auto rec = deviceRecordOf(example().left(length));
        QVERIFY(rec);
        QCOMPARE(rec->SerialNum, serial);
        QCOMPARE(rec->HCMac, hcmac);
        // The first twelve columns do not depend on the serial.
        QCOMPARE(rec->fields().mid(0, 12), deviceRecordOf(example())->fields().mid(0, 12));
        QCOMPARE(rec->fields().size(), 14);
    }

    void cutTo38FailsWithNothingEmitted()
    {
        // Byte 38 is the last of the factory serial, so 39 bytes are the least that decode, even
        // with no serial after them.
        QVERIFY(!deviceRecordOf(example().left(38)));
        const Dispatched out = dispatch(example().left(38));
        QVERIFY(!out.ok);
        QCOMPARE(out.describe(), QStringList{QStringLiteral("event 2: ") + Texts::restartLine()});
    }

    void everyShortLengthIsSafe()
    {
        // Under ASan/UBSan this also proves no read beyond the end.
        for (int n = 0; n < 47; ++n) {
            const QByteArray cut = example().left(n);
            const Dispatched out = dispatch(cut);
            // Shorter than a report header: only shown; then too short for
            // its kind, the restart line alone.
            QCOMPARE(out.ok, n < 9 || n >= 39);
            // Three ranges: up to 8 bytes no effect, 9 to 38 the restart line, and from 39 the
            // same four events as a whole report.
            QCOMPARE(out.effects.size(), n < 9 ? 0 : n < 39 ? 1 : 4);
            // A copy in a buffer of exactly n bytes, detached from the original.
            const QByteArray exact(cut.constData(), n);
            QCOMPARE(bool(deviceRecordOf(exact)), n >= 39);
        }
    }

    // The value is the low six bits of byte 34 shifted left by two, plus the low two bits of byte
    // 33. For the example's 02 and 25 that is 0x94 + 2 = 0x96, shown as 10010110 and as 150.
    void flags_data()
    {
        QTest::addColumn<quint8>("low");
        QTest::addColumn<quint8>("high");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("beep");
        QTest::newRow("FF/FF") << quint8(0xFF) << quint8(0xFF) << QStringLiteral("11111111") << QStringLiteral("255");
        QTest::newRow("00/00") << quint8(0x00) << quint8(0x00) << QStringLiteral("00000000") << QStringLiteral("0");
        // Unused bits ignored: bits 7..2 of byte 33, bits 7..6 of byte 34.
        QTest::newRow("FC/C0") << quint8(0xFC) << quint8(0xC0) << QStringLiteral("00000000") << QStringLiteral("0");
        // 0x20 shifted left by two is 0x80, and bit 0 of byte 33 adds 1: 129.
        QTest::newRow("01/20") << quint8(0x01) << quint8(0x20) << QStringLiteral("10000001") << QStringLiteral("129");
        QTest::newRow("02/01") << quint8(0x02) << quint8(0x01) << QStringLiteral("00000110") << QStringLiteral("6");
    }
    void flags()
    {
        QFETCH(quint8, low);
        QFETCH(quint8, high);
        QFETCH(QString, search);
        QFETCH(QString, beep);
        QByteArray r = example();
        r[33] = char(low);
        r[34] = char(high);
        const auto rec = deviceRecordOf(r);
        QVERIFY(rec);
        QCOMPARE(rec->Search, search);
        QCOMPARE(rec->Beep, beep);
    }

    void littleEndianNumbers()
    {
        QByteArray r = example();
        r[9] = char(0xFF); r[10] = char(0xFF);   // port 65535
        r[11] = char(0xFF); r[12] = char(0xFF);  // device number 65535
        const auto rec = deviceRecordOf(r);
        QVERIFY(rec);
        QCOMPARE(rec->DevPort, QStringLiteral("65535"));
        QCOMPARE(rec->DevNo, QStringLiteral("65535"));
        // 65535 reads the same in either byte order, so these values settle it: swapped, 05 00
        // would be 1280 and 00 01 would be 1. The device number is padded to five digits, the port
        // is not.
        r[9] = char(0x05); r[10] = char(0x00);
        r[11] = char(0x00); r[12] = char(0x01);  // 256
        QCOMPARE(deviceRecordOf(r)->DevPort, QStringLiteral("5"));
        QCOMPARE(deviceRecordOf(r)->DevNo, QStringLiteral("00256"));
    }

    void emittedEffects()
    {
        const Dispatched out = dispatch(example());
        QVERIFY(out.ok);
        QCOMPARE(out.fate, Handled::Fate::Dispatched);
        QCOMPARE(out.effects.size(), 4);
        for (const auto &e : out.effects)
            QCOMPARE(e.kind, RecordedEffect::Event);
        // Effects are compared by position, so their order is part of the contract: the record,
        // the device number alone, then the two explanations.
        QCOMPARE(out.effects[0].code, 3);
        QCOMPARE(out.effects[0].text, kExampleRecord);
        QCOMPARE(out.effects[1].code, 4);
        QCOMPARE(out.effects[1].text, QStringLiteral("00001"));
        QCOMPARE(out.effects[2].code, 2);
        QCOMPARE(out.effects[2].text, QStringLiteral(
            "数据解析：设备响应搜索指令、开机标识：F2，设备信息已在表格内显示，如需修改设备网络参数，"
            "先在表格内更改参数后再点击 \"修改选定设备的网络参数\" 键！"));
        // The literal above pins the wording; this ties the shared text to it, so a change in
        // Texts alone fails here.
        QCOMPARE(out.effects[2].text, Texts::deviceInfoExplained());
        QCOMPARE(out.effects[3].code, 2);
        QCOMPARE(out.effects[3].text, QStringLiteral(
            "参数标识说明  bit7:卡在隔10秒重发，bit6:卡在隔2秒重发，bit5:卡在隔1秒重发，bit4:卡离开发信息，"
            "bit3:DHCP，bit2:刷卡响声，bit1:网关MAC自动获取，bit0:远程服务器MAC自动获取"));
        QCOMPARE(out.effects[3].text, Texts::deviceFlagsExplained());
        QVERIFY(out.sends().isEmpty());   // never acknowledged by the decoder
    }

    void longReportSerialRunsToTheEnd()
    {
        QByteArray r = example() + QByteArray(977, char(0xAB));   // 1024 bytes
        const auto rec = deviceRecordOf(r);
        QVERIFY(rec);
        // The serial has no fixed end: each byte from 39 on adds two hex digits, here 985 bytes
        // and 1970 digits. The reversed MAC still uses only the first six.
        QCOMPARE(rec->SerialNum.size(), (1024 - 39) * 2);
        QVERIFY(rec->SerialNum.endsWith(QStringLiteral("ABAB")));
        QCOMPARE(rec->HCMac, QStringLiteral("F6-E5-D4-C3-B2-A1"));
    }

    void addressReport()
    {
        const QByteArray f3 = QByteArray::fromHex("F3C0A80164000000000000");
        // Five bytes, the kind and the address, are enough to read it. A failed read falls back to
        // a default Ipv4 and shows up as a text mismatch instead of dereferencing an empty
        // optional.
        for (int n = 5; n <= f3.size(); ++n)
            QCOMPARE(readReportedAddress(f3.left(n)).value_or(Ipv4()).text(), QStringLiteral("192.168.1.100"));
        for (int n = 0; n < 5; ++n)
            QVERIFY(!readReportedAddress(f3.left(n)));
        // Dispatched from nine bytes on: its address is read, and nothing
        // shown beyond the two effects of every datagram.
        for (int n = 0; n <= f3.size(); ++n) {
            const Dispatched out = dispatch(f3.left(n));
            QVERIFY(out.ok);
            // The reading function accepts five bytes, but the listener dispatches only from nine,
            // so lengths 5 to 8 are readable and yet only shown.
            QCOMPARE(out.fate, n < 9 ? Handled::Fate::Shown : Handled::Fate::Dispatched);
            QVERIFY(out.effects.isEmpty());
        }
    }
};

// Runs the tests without creating an application object. The moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_APPLESS_MAIN(TstNetDeviceInfo)
#include "tst_net_deviceinfo.moc"
