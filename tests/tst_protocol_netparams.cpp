// The network parameters command F9 built from a device table row.
#include "protocol/devicerecord.h"
#include "protocol/wire.h"

#include <QtTest>

#include <set>

namespace {

// The device record of the worked 47-byte device information report.
const QString kRecord = QStringLiteral(
    "00001,192.168.1.228,255.255.255.0,39169,192.168.1.1,00-11-22-33-44-55,192.168.1.100,"
    "66-77-88-99-AA-BB,10010110,150,12-34-56-78,16-88-12-34-56-78,A1B2C3D4E5F60708,F6-E5-D4-C3-B2-A1");

// Fourteen cells, numbered 0 to 13; the column numbers in the tests index this list.
QStringList exampleRow() { return kRecord.split(QLatin1Char(',')); }

// The field order differs from the row: the server comes before the gateway, and the device number
// after the addresses. Port 39169 is 9901 in hex and goes out low byte first as 01 99. The flag
// text 10010110 becomes 95 and not 96, because packFlags() reorders its last three bits. 38 bytes
// and the guard make 42.
QByteArray exampleFrame()
{
    return QByteArray::fromHex("F9 C0A801E4 FFFFFF00 C0A80164 66778899AABB C0A80101 001122334455 0100 0199"
                               " 12345678 95")
           + kCommandGuard;
}

// Changes one cell of a valid row, so a different result can be traced to that cell. The column
// must be 0 to 13, as indexing does not extend the list.
QStringList edited(int column, const QString &text)
{
    QStringList row = exampleRow();
    row[column] = text;
    return row;
}

// Offsets of the fields in F9.
enum Offset { kIp = 1, kMask = 5, kServerIp = 9, kServerMac = 13, kGateway = 19, kGatewayMac = 23,
              // The F9 byte itself is offset 0. An offset is the one before plus the size of that
              // field, for example 13 + 6 = 19 from server MAC to gateway. kFlags is the last byte
              // before the guard.
              kDevNo = 29, kPort = 31, kSerial = 33, kFlags = 37 };

// netParamsFrame() reports an error as a finished message, and the tests compare its full wording.
// A change of wording there has to be repeated here.
const QString kIpError = QStringLiteral("设备IP地址输入错误！");
const QString kMaskError = QStringLiteral("设备子网掩码输入错误！");
const QString kServerIpError = QStringLiteral("设备远程服务器IP输入错误！");
const QString kServerMacError = QStringLiteral("设备远程服务器MAC输入错误！");
const QString kGatewayError = QStringLiteral("设备网关IP输入错误！");
const QString kGatewayMacError = QStringLiteral("设备网关MAC输入错误！");
const QString kDevNoError = QStringLiteral("设备机号输入错误！");
const QString kPortError = QStringLiteral("设备端口输入错误！");
const QString kSerialError = QStringLiteral("设备出厂序号输入错误！");
// Has no closing exclamation mark, unlike the nine messages above. The comparison is exact, so
// adding one only here would fail the flag rows.
const QString kFlagsError = QStringLiteral("参数标识输入错误");

// The Search text of a report's bytes 33 and 34.
QString searchText(quint8 byte33, quint8 byte34)
{
    // Zero fill to widths 6 and 2 keeps the text at eight characters; without it the positions
    // that packFlags() reads would shift. Bytes 02 and 25 in hex give 100101 and 10, together
    // 10010110.
    return QStringLiteral("%1%2").arg(byte34 & 0x3F, 6, 2, QLatin1Char('0')).arg(byte33 & 0x03, 2, 2, QLatin1Char('0'));
}

} // namespace

// Covers the two outcomes of netParamsFrame(): a 42-byte frame with an empty error, or a message
// with an empty frame. Most rows spoil or change a single cell of the worked example, and the flag
// tests also call packFlags() directly.
class TestWireNetParams : public QObject
{
    Q_OBJECT

private slots:
    void workedExample();
    void missingCells();
    void unusedColumns_data();
    void unusedColumns();
    void accepted_data();
    void accepted();
    void badField_data();
    void badField();
    void firstBadFieldWins_data();
    void firstBadFieldWins();
    void flagPairs_data();
    void flagPairs();
    void allFlagTexts();
    void flagsFromReportBytes();
};

void TestWireNetParams::workedExample()
{
    const NetParamsResult r = netParamsFrame(DeviceRecord::fromFields(exampleRow()));
    QCOMPARE(r.error, QString());
    QCOMPARE(r.frame.size(), 42);
    QCOMPARE(r.frame.toHex(' '), exampleFrame().toHex(' '));
    QCOMPARE(r.frame.right(4), kCommandGuard);
    // Packing is also checked by itself, so a failure here tells a wrong value apart from a wrong
    // position in the frame.
    QCOMPARE(packFlags(QStringLiteral("10010110")), quint8(0x95));
}

void TestWireNetParams::missingCells()
{
    // Columns 11..13 missing: nothing changes.
    QCOMPARE(netParamsFrame(DeviceRecord::fromFields(exampleRow().mid(0, 11))).frame.toHex(' '), exampleFrame().toHex(' '));
    // Missing cells read as empty: the first missing one that is used fails.
    NetParamsResult r = netParamsFrame(DeviceRecord::fromFields(exampleRow().mid(0, 10)));
    // mid(0, 10) drops the factory serial in column 10, the last column that F9 uses. The row cut
    // one cell later, above, still gives the full frame.
    QCOMPARE(r.error, kSerialError);
    QVERIFY(r.frame.isEmpty());
    r = netParamsFrame(DeviceRecord::fromFields(QStringList()));
    // The device number in column 0 is empty as well, but the address is checked before it.
    QCOMPARE(r.error, kIpError);
    QVERIFY(r.frame.isEmpty());
}

void TestWireNetParams::unusedColumns_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    // F9 has no field for these cells, so even nonsense in them must neither change a byte nor
    // raise an error. Column 9 is easy to overlook, as it lies between two used ones.
    for (int column : { 9, 11, 12, 13 }) {
        const QByteArray c = QByteArray::number(column);
        QTest::newRow(c + " empty") << column << QString();
        QTest::newRow(c + " garbage") << column << QStringLiteral("x-y.z：！");
        QTest::newRow(c + " number") << column << QStringLiteral("65535");
    }
}

void TestWireNetParams::unusedColumns()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    const NetParamsResult r = netParamsFrame(DeviceRecord::fromFields(edited(column, text)));
    QCOMPARE(r.error, QString());
    QCOMPARE(r.frame.toHex(' '), exampleFrame().toHex(' '));
}

void TestWireNetParams::accepted_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");

    // The hex text must give the whole field: accepted() overwrites only as many bytes as it
    // holds, and a shorter value would leave bytes of the example behind it.
    auto row = [](const char *name, int column, const char *text, int offset, const char *hex) {
        QTest::newRow(name) << column << QString::fromUtf8(text) << offset << QByteArray::fromHex(hex);
    };
    // Surplus parts are dropped, while too few are refused, as badField_data() shows.
    row("five address parts: the fifth ignored", 1, "192.168.1.228.5", kIp, "C0A801E4");
    row("address with leading zeros", 1, "192.168.001.010", kIp, "C0A8010A");
    row("address 0.0.0.0", 1, "0.0.0.0", kIp, "00000000");
    row("mask 255.255.255.255", 2, "255.255.255.255", kMask, "FFFFFFFF");
    row("server address", 6, "10.20.30.40", kServerIp, "0A141E28");
    row("lower-case MAC", 7, "aa-bb-cc-dd-ee-ff", kServerMac, "AABBCCDDEEFF");
    row("mixed-case MAC", 7, "aA-Bb-cC-dD-eE-fF", kServerMac, "AABBCCDDEEFF");
    row("MAC parts after the sixth ignored", 7, "01-23-45-67-89-AB-CD", kServerMac, "0123456789AB");
    // Only the joined digits of the first six parts count: 012 and 3 give 0123, and the total is
    // twelve.
    row("MAC parts joined, whatever their widths", 7, "012-3-45-67-89-AB", kServerMac, "0123456789AB");
    row("gateway address", 4, "172.16.0.254", kGateway, "AC1000FE");
    row("gateway MAC", 5, "FF-EE-DD-CC-BB-AA", kGatewayMac, "FFEEDDCCBBAA");
    row("device number 00001", 0, "00001", kDevNo, "0100");
    // Zero is accepted as a device number, so an empty cell must not be read as 0; badField_data()
    // has that case.
    row("device number 0", 0, "0", kDevNo, "0000");
    row("device number 258", 0, "258", kDevNo, "0201");
    row("device number 65535", 0, "65535", kDevNo, "FFFF");
    row("port 39169", 3, "39169", kPort, "0199");
    row("port 0", 3, "0", kPort, "0000");
    row("port 65535", 3, "65535", kPort, "FFFF");
    row("port with leading zeros", 3, "00080", kPort, "5000");
    row("factory serial lower case", 10, "ab-cd-ef-01", kSerial, "ABCDEF01");
    row("factory serial parts after the fourth ignored", 10, "12-34-56-78-9A", kSerial, "12345678");
    row("flags: characters after the eighth ignored", 8, "10010110xyz", kFlags, "95");
    row("flags all ones", 8, "11111111", kFlags, "FF");
}

void TestWireNetParams::accepted()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);

    QByteArray expected = exampleFrame();
    // As many bytes go in as come out, so later offsets hold. Comparing the whole frame then also
    // shows that no other field changed.
    expected.replace(offset, bytes.size(), bytes);
    const NetParamsResult r = netParamsFrame(DeviceRecord::fromFields(edited(column, text)));
    QCOMPARE(r.error, QString());
    QCOMPARE(r.frame.toHex(' '), expected.toHex(' '));
}

void TestWireNetParams::badField_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // One of the texts holds a full-width digit, so the literals are decoded as UTF-8.
    auto row = [](const char *name, int column, const char *text, const QString &message) {
        QTest::newRow(name) << column << QString::fromUtf8(text) << message;
    };
    // a: the reader's address
    row("address with three parts", 1, "192.168.1", kIpError);
    row("address part 300", 1, "192.168.1.300", kIpError);
    // 255 is the highest part allowed. The rows below show that a part must be plain digits: a
    // sign, a blank, a hex prefix or a full-width digit is refused even where the value would fit.
    row("address part 256", 1, "192.168.1.256", kIpError);
    row("address empty part", 1, "192.168..228", kIpError);
    // The closing dot makes a fourth, empty part, so the number of parts is right and the row has
    // to fail on the content.
    row("address trailing dot only", 1, "192.168.1.", kIpError);
    row("address signed part", 1, "192.168.1.+1", kIpError);
    row("address negative part", 1, "192.168.1.-1", kIpError);
    row("address blank in part", 1, "192.168.1. 1", kIpError);
    row("address hex part", 1, "192.168.1.0x1", kIpError);
    row("address letters", 1, "a.b.c.d", kIpError);
    row("address full-width digit", 1, "192.168.1.２", kIpError);
    row("address empty", 1, "", kIpError);
    // 999 is the fourth part, so ignoring the fifth does not hide it.
    row("address bad part after five", 1, "192.168.1.999.5", kIpError);
    // b, c, e: the other addresses
    row("mask with three parts", 2, "255.255.255", kMaskError);
    row("mask part 300", 2, "255.255.300.0", kMaskError);
    row("server address letters", 6, "192.168.1.x", kServerIpError);
    row("server address empty", 6, "", kServerIpError);
    row("gateway part 256", 4, "192.168.1.256", kGatewayError);
    row("gateway with two parts", 4, "192.168", kGatewayError);
    // d, f: MACs
    row("server MAC with eleven digits", 7, "0-11-22-33-44-55", kServerMacError);
    row("server MAC AA-BB-CC", 7, "AA-BB-CC", kServerMacError);
    row("server MAC thirteen digits", 7, "000-11-22-33-44-55", kServerMacError);
    row("server MAC non-hex", 7, "GG-11-22-33-44-55", kServerMacError);
    row("server MAC colons", 7, "00:11:22:33:44:55", kServerMacError);
    // Twelve valid digits, but without dashes they form one part, and six are required.
    row("server MAC one part", 7, "001122334455", kServerMacError);
    // The blank brings the joined text to twelve characters, so a length check alone would let it
    // through; it fails as a hex digit.
    row("server MAC blank", 7, "00-11-22-33-44- 5", kServerMacError);
    row("server MAC empty", 7, "", kServerMacError);
    row("gateway MAC five parts", 5, "00-11-22-33-44", kGatewayMacError);
    row("gateway MAC eleven digits", 5, "00-11-22-33-44-5", kGatewayMacError);
    // g: device number
    row("device number 65536", 0, "65536", kDevNoError);
    row("device number -1", 0, "-1", kDevNoError);
    row("device number abc", 0, "abc", kDevNoError);
    row("device number empty", 0, "", kDevNoError);
    row("device number 1.5", 0, "1.5", kDevNoError);
    row("device number huge", 0, "99999999999999999999999", kDevNoError);
    // h: port
    row("port 70000", 3, "70000", kPortError);
    row("port 65536", 3, "65536", kPortError);
    row("port -1", 3, "-1", kPortError);
    row("port empty", 3, "", kPortError);
    row("port letters", 3, "port", kPortError);
    // i: factory serial
    row("factory serial three parts", 10, "12-34-56", kSerialError);
    row("factory serial seven digits", 10, "12-34-56-7", kSerialError);
    row("factory serial nine digits", 10, "12-34-56-789", kSerialError);
    row("factory serial non-hex", 10, "12-34-56-7G", kSerialError);
    row("factory serial one part", 10, "12345678", kSerialError);
    row("factory serial empty", 10, "", kSerialError);
    // j: flags
    row("flags seven characters", 8, "0000010", kFlagsError);
    row("flags with a 2", 8, "00000200", kFlagsError);
    row("flags with a letter", 8, "1001011x", kFlagsError);
    // The blank is among the first eight characters and so counts as a wrong one. Only what
    // follows the eighth is ignored.
    row("flags with a blank", 8, "1001 0110", kFlagsError);
    row("flags empty", 8, "", kFlagsError);
    // 150 is the value of 10010110 read as binary, as in column 9 of the example, but only the
    // eight-character text is taken.
    row("flags as decimal", 8, "150", kFlagsError);
}

void TestWireNetParams::badField()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, message);

    const NetParamsResult r = netParamsFrame(DeviceRecord::fromFields(edited(column, text)));
    QCOMPARE(r.error, message);
    // A refusal must not hand back a partly filled frame that a caller could send.
    QVERIFY(r.frame.isEmpty());
}

// First and second give the order of editing only. The message column tells which of the two
// fields must win.
void TestWireNetParams::firstBadFieldWins_data()
{
    QTest::addColumn<int>("firstColumn");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<int>("secondColumn");
    QTest::addColumn<QString>("secondText");
    QTest::addColumn<QString>("message");

    QTest::newRow("address and flags") << 1 << QStringLiteral("192.168.1") << 8 << QStringLiteral("00000200")
                                       << kIpError;
    QTest::newRow("mask before server address") << 6 << QStringLiteral("x") << 2 << QStringLiteral("x")
                                                << kMaskError;
    // Column 7 wins over column 4: fields are checked in the order they have in F9, not in the
    // row. The gateway MAC row and the factory serial row show the same.
    QTest::newRow("server MAC before gateway") << 7 << QStringLiteral("AA-BB-CC") << 4 << QStringLiteral("1.2.3")
                                               << kServerMacError;
    QTest::newRow("gateway MAC before device number") << 0 << QStringLiteral("-1") << 5 << QStringLiteral("x")
                                                      << kGatewayMacError;
    QTest::newRow("device number before port") << 3 << QStringLiteral("70000") << 0 << QStringLiteral("65536")
                                               << kDevNoError;
    QTest::newRow("port before factory serial") << 10 << QStringLiteral("1") << 3 << QStringLiteral("-1")
                                                << kPortError;
    QTest::newRow("factory serial before flags") << 8 << QStringLiteral("2") << 10 << QStringLiteral("1")
                                                 << kSerialError;
}

void TestWireNetParams::firstBadFieldWins()
{
    QFETCH(int, firstColumn);
    QFETCH(QString, firstText);
    QFETCH(int, secondColumn);
    QFETCH(QString, secondText);
    QFETCH(QString, message);

    QStringList row = edited(firstColumn, firstText);
    row[secondColumn] = secondText;
    const NetParamsResult r = netParamsFrame(DeviceRecord::fromFields(row));
    QCOMPARE(r.error, message);
    QVERIFY(r.frame.isEmpty());
}

void TestWireNetParams::flagPairs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");

    // One bit at a time: text positions 1 to 5 go to bits 7 to 3, but positions 6, 7 and 8 go to
    // bits 0, 2 and 1. So 10010110 is 80 + 10 + 01 + 04 = 95 in hex.
    QTest::newRow("00000000") << QStringLiteral("00000000") << 0x00;
    QTest::newRow("00000100") << QStringLiteral("00000100") << 0x01;
    QTest::newRow("00000010") << QStringLiteral("00000010") << 0x04;
    QTest::newRow("00000001") << QStringLiteral("00000001") << 0x02;
    QTest::newRow("10000000") << QStringLiteral("10000000") << 0x80;
    QTest::newRow("01000000") << QStringLiteral("01000000") << 0x40;
    QTest::newRow("00100000") << QStringLiteral("00100000") << 0x20;
    QTest::newRow("00010000") << QStringLiteral("00010000") << 0x10;
    QTest::newRow("00001000") << QStringLiteral("00001000") << 0x08;
    QTest::newRow("11111111") << QStringLiteral("11111111") << 0xFF;
    QTest::newRow("10010110") << QStringLiteral("10010110") << 0x95;
}

void TestWireNetParams::flagPairs()
{
    QFETCH(QString, text);
    QFETCH(int, flags);

    QCOMPARE(int(packFlags(text)), flags);
    const NetParamsResult r = netParamsFrame(DeviceRecord::fromFields(edited(8, text)));
    QCOMPARE(r.error, QString());
    // at() returns a char, which is signed on many platforms; without quint8 the byte 95 would
    // become a negative int and not match.
    QCOMPARE(int(quint8(r.frame.at(kFlags))), flags);
}

void TestWireNetParams::allFlagTexts()
{
    std::set<int> seen;
    // Goes through every text of eight binary digits; v = 150 gives 10010110. The 256 different
    // flag bytes counted at the end prove that no two texts share a result.
    for (int v = 0; v < 256; ++v) {
        const QString text = QStringLiteral("%1").arg(v, 8, 2, QLatin1Char('0'));
        const NetParamsResult r = netParamsFrame(DeviceRecord::fromFields(edited(8, text)));
        QCOMPARE(r.error, QString());
        QCOMPARE(r.frame.size(), 42);
        QCOMPARE(quint8(r.frame.at(kFlags)), packFlags(text));
        seen.insert(quint8(r.frame.at(kFlags)));
    }
    QCOMPARE(int(seen.size()), 256);
}

void TestWireNetParams::flagsFromReportBytes()
{
    // An unedited row: bits 5..1 of byte 34 in bits 7..3, bit 0 of byte 34 in
    // bit 0, bits 1 and 0 of byte 33 in bits 2 and 1.
    for (int b33 = 0; b33 < 4; ++b33) {
        for (int b34 = 0; b34 < 64; ++b34) {
            // With b34 = 25 in hex and b33 = 2 this is 90 | 01 | 04 = 95, the flag byte of the
            // worked example.
            const quint8 expected = quint8(((b34 >> 1) << 3) | (b34 & 1) | (b33 << 1));
            // The upper bits are set on purpose: searchText() has to mask them off, or its text
            // would grow beyond eight characters and the positions would shift.
            QCOMPARE(packFlags(searchText(quint8(b33 | 0xFC), quint8(b34 | 0xC0))), expected);
        }
    }
}

// Defines a main() of its own, as the frame tests do, so the two sources have to be built as
// separate programs.
QTEST_APPLESS_MAIN(TestWireNetParams)
#include "tst_protocol_netparams.moc"
