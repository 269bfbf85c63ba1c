// The operator's text fields turned into values: the target, the device
// number, decimal numbers and hex input.
#include "protocol/format.h"
#include "protocol/parse.h"
#include "protocol/wire.h"

#include <QtTest>

// Checks four text parsers by table: parseTarget, parseDeviceNumber, parseDecimal and
// parseHexInput, plus parseWholeNumber with its upper bound. Qt Test pairs each slot with the slot
// of the same name ending in _data and runs it once for each row that slot adds. A row carries the
// text, whether parsing must succeed and the value expected; the test compares has_value() first
// and looks at the value only when the row says success. Device numbers go on through
// deviceNumberBytes, so that table pins the byte order too. The rows share no state and may run in
// any order.
class TestWireParse : public QObject
{
    Q_OBJECT

private slots:
    void target_data();
    void target();
    void deviceNumber_data();
    void deviceNumber();
    void decimal_data();
    void decimal();
    void hexInput_data();
    void hexInput();
    void wholeNumber_data();
    void wholeNumber();
};

void TestWireParse::target_data()
{
    // The columns fix the order and the exact types for the rows below and for the QFETCH calls in
    // target(); a change here has to be made in both.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address");
    QTest::addColumn<qint64>("port");

    // A row that must parse. The address is compared as it stands, the port as a 64-bit number.
    auto valid = [](const char *name, const QString &text, const QString &address, qint64 port) {
        QTest::newRow(name) << text << true << address << port;
    };
    // A row that must be refused. Address and port are fillers that target() fetches but does not
    // compare; qint64(0) is spelled out because a plain 0 is an int and would not match the column
    // type.
    auto malformed = [](const char *name, const QString &text) {
        QTest::newRow(name) << text << false << QString() << qint64(0);
    };

    valid("plain", QStringLiteral("192.168.1.228:39169"), QStringLiteral("192.168.1.228"), 39169);
    valid("start value", QStringLiteral("255.255.255.255:39169"), QStringLiteral("255.255.255.255"), 39169);
    valid("third piece ignored", QStringLiteral("192.168.1.228:39169:x"), QStringLiteral("192.168.1.228"), 39169);
    // White space around the port is dropped, line breaks from a pasted text included.
    valid("blanks around port", QStringLiteral("192.168.1.228: 39169 "), QStringLiteral("192.168.1.228"), 39169);
    valid("line breaks around port", QStringLiteral("192.168.1.228:\r\n39169\n"), QStringLiteral("192.168.1.228"), 39169);
    valid("tab before port", QStringLiteral("192.168.1.228:\t80"), QStringLiteral("192.168.1.228"), 80);
    valid("plus sign", QStringLiteral("192.168.1.228:+80"), QStringLiteral("192.168.1.228"), 80);
    valid("leading zeros", QStringLiteral("192.168.1.228:00080"), QStringLiteral("192.168.1.228"), 80);
    valid("address untouched", QStringLiteral(" 192.168.1.228 :80"), QStringLiteral(" 192.168.1.228 "), 80);
    // The address piece is not checked for being an IPv4 address; a name passes, and so does
    // nothing at all.
    valid("host name", QStringLiteral("reader-7:80"), QStringLiteral("reader-7"), 80);
    valid("empty address", QStringLiteral(":80"), QString(), 80);
    valid("port 0", QStringLiteral("10.0.0.1:0"), QStringLiteral("10.0.0.1"), 0);
    valid("port 65535", QStringLiteral("10.0.0.1:65535"), QStringLiteral("10.0.0.1"), 65535);
    // Parsing puts no port range on the number. Code that narrows the port to 16 bits has to check
    // it first: 70000 would turn into 4464, and -1 into 65535.
    valid("port 70000 passes", QStringLiteral("10.0.0.1:70000"), QStringLiteral("10.0.0.1"), 70000);
    valid("port -1 passes", QStringLiteral("10.0.0.1:-1"), QStringLiteral("10.0.0.1"), -1);
    valid("port 65536 passes", QStringLiteral("10.0.0.1:65536"), QStringLiteral("10.0.0.1"), 65536);

    malformed("no colon", QStringLiteral("192.168.1.228"));
    // Just the ASCII colon separates; with the full-width one the text is a single piece and has
    // no port.
    malformed("full-width colon", QStringLiteral("192.168.1.228：39169"));
    malformed("empty", QString());
    malformed("colon only", QStringLiteral(":"));
    malformed("empty port", QStringLiteral("192.168.1.228:"));
    malformed("blank port", QStringLiteral("192.168.1.228:  "));
    malformed("port letters", QStringLiteral("192.168.1.228:abc"));
    // Blanks are dropped at the ends of the port, not between its digits.
    malformed("port with blank inside", QStringLiteral("192.168.1.228:39 169"));
    malformed("port fraction", QStringLiteral("192.168.1.228:1.5"));
    malformed("port hex", QStringLiteral("192.168.1.228:0x10"));
    malformed("port sign only", QStringLiteral("192.168.1.228:-"));
    malformed("port two signs", QStringLiteral("192.168.1.228:+-1"));
    malformed("port full-width digits", QStringLiteral("192.168.1.228:３９１６９"));
    malformed("port ideographic space", QStringLiteral("192.168.1.228:\u300039169"));
    malformed("port overflow", QStringLiteral("192.168.1.228:99999999999999999999999"));
    // Empty pieces count: the cut gives the address, an empty piece and "39169", and the empty one
    // is taken as the port.
    malformed("empty second piece", QStringLiteral("192.168.1.228::39169"));
}

void TestWireParse::target()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, address);
    QFETCH(qint64, port);

    const auto to = parseTarget(text);
    // QCOMPARE leaves the function when it fails, so the dereferences below are reached only when
    // the optional holds a value.
    QCOMPARE(to.has_value(), ok);
    if (ok) {
        QCOMPARE(to->address, address);
        QCOMPARE(to->port, port);
    }
}

void TestWireParse::deviceNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("wire");

    // The expected value is given as the two bytes in sending order, low byte first.
    auto valid = [](const char *name, const QString &text, const char *hex) {
        QTest::newRow(name) << text << true << QByteArray::fromHex(hex);
    };
    auto malformed = [](const char *name, const QString &text) {
        QTest::newRow(name) << text << false << QByteArray();
    };

    valid("00000", QStringLiteral("00000"), "0000");
    valid("00001", QStringLiteral("00001"), "0100");
    valid("1", QStringLiteral("1"), "0100");
    valid("255", QStringLiteral("255"), "FF00");
    // 256 is 0x0100, so the low byte 00 comes first and 01 second. A swapped order would show
    // here, while 0 and 65535 read the same both ways.
    valid("256", QStringLiteral("256"), "0001");
    valid("258", QStringLiteral("258"), "0201");
    // 12345 is 0x3039, which goes out as 39 30.
    valid("12345", QStringLiteral("12345"), "3930");
    valid("65535", QStringLiteral("65535"), "FFFF");
    // The value is bounded, not the count of digits: ten digits are fine when they amount to
    // 65535.
    valid("leading zeros 65535", QStringLiteral("0000065535"), "FFFF");
    valid("+5", QStringLiteral("+5"), "0500");
    // A sign is allowed as long as the value stays within 0 to 65535, so "-0" passes and "-1" does
    // not.
    valid("-0", QStringLiteral("-0"), "0000");
    valid("blanks around", QStringLiteral("  42  "), "2A00");
    valid("line breaks around", QStringLiteral("\r\n7\n"), "0700");
    valid("tab", QStringLiteral("\t7"), "0700");

    // The first value that no longer fits two bytes must be refused, not wrapped round to 0.
    malformed("65536", QStringLiteral("65536"));
    malformed("-1", QStringLiteral("-1"));
    malformed("empty", QString());
    malformed("blank only", QStringLiteral("   "));
    malformed("1.5", QStringLiteral("1.5"));
    malformed("0x10", QStringLiteral("0x10"));
    malformed("sign only", QStringLiteral("+"));
    malformed("blank after sign", QStringLiteral("- 5"));
    malformed("blank inside", QStringLiteral("1 2"));
    malformed("letters", QStringLiteral("abc"));
    malformed("trailing letter", QStringLiteral("12a"));
    malformed("huge", QStringLiteral("99999999999999999999"));
    malformed("full-width digits", QStringLiteral("１２"));
}

void TestWireParse::deviceNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, wire);

    const auto n = parseDeviceNumber(text);
    QCOMPARE(n.has_value(), ok);
    // Both sides are turned into spaced hex so that a failure prints readable bytes.
    if (ok)
        QCOMPARE(deviceNumberBytes(*n).toHex(' '), wire.toHex(' '));
}

void TestWireParse::decimal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");

    QTest::newRow("zero") << QStringLiteral("0") << true << qint64(0);
    // There is no negative zero in an integer: "-0" is plain 0.
    QTest::newRow("-0") << QStringLiteral("-0") << true << qint64(0);
    QTest::newRow("negative") << QStringLiteral(" -42\n") << true << qint64(-42);
    QTest::newRow("vertical tab and form feed") << QStringLiteral("\v9\f") << true << qint64(9);
    // The two ends of the 64-bit range. The minimum has a magnitude one larger than the maximum,
    // so a parser that reads the digits as a positive qint64 and negates afterwards would lose it.
    QTest::newRow("max") << QStringLiteral("9223372036854775807") << true
                         << std::numeric_limits<qint64>::max();
    QTest::newRow("min") << QStringLiteral("-9223372036854775808") << true
                         << std::numeric_limits<qint64>::min();
    // One step past either end is a failure, not a clamped or wrapped value.
    QTest::newRow("max + 1") << QStringLiteral("9223372036854775808") << false << qint64(0);
    QTest::newRow("min - 1") << QStringLiteral("-9223372036854775809") << false << qint64(0);
    QTest::newRow("many digits") << QString(400, QLatin1Char('9')) << false << qint64(0);
    // Leading zeros add nothing to the value, so 401 digits ending in 7 parse while 400 nines
    // overflow.
    QTest::newRow("many leading zeros") << (QString(400, QLatin1Char('0')) + QLatin1Char('7')) << true
                                        << qint64(7);
    // U+00A0 followed by 7: a no-break space is not dropped as white space.
    QTest::newRow("no-break space") << QStringLiteral("\u00A07") << false << qint64(0);
    QTest::newRow("empty") << QString() << false << qint64(0);
}

void TestWireParse::decimal()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);

    const auto n = parseDecimal(text);
    QCOMPARE(n.has_value(), ok);
    if (ok)
        QCOMPARE(*n, value);
}

void TestWireParse::hexInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");

    auto valid = [](const char *name, const QString &text, const QByteArray &bytes) {
        QTest::newRow(name) << text << true << bytes;
    };
    auto malformed = [](const char *name, const QString &text) {
        QTest::newRow(name) << text << false << QByteArray();
    };

    // No digits at all is a valid input of zero bytes, so a caller must tell an empty result from
    // a failed one.
    valid("empty", QString(), QByteArray());
    valid("blanks alone", QStringLiteral("    "), QByteArray());
    valid("all white space alone", QStringLiteral(" \t\n\r\v\f"), QByteArray());
    valid("card number start value", QStringLiteral("00000000"), QByteArray::fromHex("00000000"));
    valid("with blanks", QStringLiteral("12 34 56 78"), QByteArray::fromHex("12345678"));
    valid("without blanks", QStringLiteral("12345678"), QByteArray::fromHex("12345678"));
    valid("tabs and line breaks", QStringLiteral("\t12\t34\r\n56\n78\r"), QByteArray::fromHex("12345678"));
    valid("vertical tab and form feed", QStringLiteral("12\v34\f"), QByteArray::fromHex("1234"));
    valid("many blanks between", QStringLiteral("  ab      CD  "), QByteArray::fromHex("ABCD"));
    valid("mixed case", QStringLiteral("aB Cd eF"), QByteArray::fromHex("ABCDEF"));
    valid("card key start value", QStringLiteral("5C3A96E1D07B"), QByteArray::fromHex("5C3A96E1D07B"));
    valid("card key spaced", QStringLiteral("5C 3A 96 E1 D0 7B"), QByteArray::fromHex("5C3A96E1D07B"));
    valid("sector trailer start value", QStringLiteral("5C 3A 96 E1 D0 7B BC 59 31 91 5C 3A 96 E1 D0 7B"),
          QByteArray::fromHex("5C3A96E1D07BBC5931915C3A96E1D07B"));
    // What hexDump prints has to be readable as input again, with whatever white space it puts
    // between the bytes.
    valid("own hex dump", hexDump(QByteArray(48, '\0')), QByteArray(48, '\0'));
    valid("every byte", hexDump(QByteArray::fromHex("00017F80FEFF")), QByteArray::fromHex("00017F80FEFF"));

    malformed("odd digits", QStringLiteral("123"));
    malformed("single digit", QStringLiteral("1"));
    malformed("odd digits spaced", QStringLiteral("12 3"));
    // White space may stand between bytes but not inside one. "1 2" has an even number of digits
    // and is still refused, where dropping all blanks first would have read it as 12.
    malformed("split pair", QStringLiteral("1 2"));
    malformed("split pair by tab", QStringLiteral("12 3\t4"));
    malformed("split pair by line break", QStringLiteral("1\n2"));
    malformed("non-hex letter", QStringLiteral("12 G4"));
    malformed("non-hex at start", QStringLiteral("zz"));
    // Separators other than white space are errors. QByteArray::fromHex skips characters that are
    // not hex digits, so it could not replace the parser here.
    malformed("dash", QStringLiteral("12-34"));
    malformed("0x prefix", QStringLiteral("0x12"));
    malformed("colon", QStringLiteral("12:34"));
    malformed("ideographic space", QStringLiteral("12\u300034"));
    malformed("no-break space", QStringLiteral("12\u00A034"));
    malformed("full-width digits", QStringLiteral("１２"));
}

void TestWireParse::hexInput()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);

    const auto b = parseHexInput(text);
    QCOMPARE(b.has_value(), ok);
    if (ok)
        QCOMPARE(b->toHex(' '), bytes.toHex(' '));
}

void TestWireParse::wholeNumber_data()
{
    QTest::addColumn<QString>("text");
    // The bound is part of each row and is itself allowed: 255 passes with a bound of 255, 256
    // does not.
    QTest::addColumn<uint>("max");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("value");

    QTest::newRow("0") << QStringLiteral("0") << 255u << true << 0u;
    QTest::newRow("255") << QStringLiteral("255") << 255u << true << 255u;
    // Leading zeros do not mean octal: "010" is ten.
    QTest::newRow("leading zeros") << QStringLiteral("010") << 255u << true << 10u;
    QTest::newRow("256") << QStringLiteral("256") << 255u << false << 0u;
    QTest::newRow("max 0, 0") << QStringLiteral("0") << 0u << true << 0u;
    QTest::newRow("max 0, 9") << QStringLiteral("9") << 0u << false << 0u;
    QTest::newRow("65535") << QStringLiteral("65535") << 65535u << true << 65535u;
    QTest::newRow("65536") << QStringLiteral("65536") << 65535u << false << 0u;
    QTest::newRow("empty") << QString() << 255u << false << 0u;
    // Stricter than parseDecimal: signs and blanks are refused, even where the value would be in
    // range.
    QTest::newRow("plus") << QStringLiteral("+1") << 255u << false << 0u;
    QTest::newRow("minus") << QStringLiteral("-1") << 255u << false << 0u;
    QTest::newRow("blank") << QStringLiteral(" 1") << 255u << false << 0u;
    // Fifty digits overflow every built-in integer, so the parser must notice the bound before its
    // running value wraps.
    QTest::newRow("huge") << QString(50, QLatin1Char('9')) << 65535u << false << 0u;
}

void TestWireParse::wholeNumber()
{
    QFETCH(QString, text);
    QFETCH(uint, max);
    QFETCH(bool, ok);
    QFETCH(uint, value);

    const auto n = parseWholeNumber(text, max);
    QCOMPARE(n.has_value(), ok);
    if (ok)
        QCOMPARE(uint(*n), value);
}

// No application object is made; the parsers work on text alone and need no event loop.
QTEST_APPLESS_MAIN(TestWireParse)
#include "tst_protocol_parse.moc"
