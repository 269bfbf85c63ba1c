// The frames rfidctl's command verbs send, byte for byte, from the built
// program over loopback: each row is a command line and the datagram a
// reader receives. The bytes were taken from rfidctl as it was when it made
// its frames through the window's send functions, so that making them with
// the protocol's builders changed none of them.
#include "testing/isolation.h"
#include "testing/simprocess.h"

#include <QProcess>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

// Holds each command line to one expected frame by two routes: the hex that rfidctl prints in its
// first JSON line, and the datagram that reaches a UDP socket on loopback. A data row gives the
// arguments, verb first, and the bytes; sentAsBefore binds the socket, adds its port to the
// arguments, runs the program to its end and only then compares. The rows keep no state between
// them, since each opens its own socket and process. Numbers wider than a byte stand low byte
// first in the expected bytes, and texts stand in GBK.
class TestCtlFrames : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the first data row, so the network is checked before a socket is
    // bound or the program started.
    void initTestCase() { requireIsolatedNetwork("tst_ctl_frames"); }
    void sentAsBefore_data();
    void sentAsBefore();
};

// The hex has to be written in upper case without blanks, because sentAsBefore compares it as text
// with two strings brought into that form. The row names only label a failure.
void TestCtlFrames::sentAsBefore_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("display") << QStringList{"display"}
        << QByteArray("5A00000014BBB6D3ADC4FACAB9D3C3CED2C3C7B5C4CDF8C2E7B6C1BFA8C6F7A3A1202020202020202020202020202020"
            "2020202020");
    // Device 258 is 0x0102 and goes out as 02 01; beep 3 and delay 7 take a byte each. The text is
    // 4 + 1 + 6 = 11 bytes in GBK, so 23 blanks (0x20) fill its field of 34.
    QTest::newRow("display text beep delay device") << QStringList{"display", "--text", "你好 reader", "--beep", "3", "--display-delay", "7", "--device", "258"}
        << QByteArray("5A02010307C4E3BAC32072656164657220202020202020202020202020202020202020202020202020");
    // An empty text given on purpose is not replaced by the default greeting: the field is all
    // blanks, while the delay keeps its default of 20 (0x14).
    QTest::newRow("display empty text") << QStringList{"display", "--text="}
        << QByteArray("5A0000001420202020202020202020202020202020202020202020202020202020202020202020");
    // The text fills the field exactly, so no blank follows it, and the delay of 255 is the most
    // its one byte can hold.
    QTest::newRow("display 34 characters") << QStringList{"display", "--text", "0123456789012345678901234567890123", "--beep", "11", "--display-delay", "255"}
        << QByteArray("5A00000BFF30313233343536373839303132333435363738393031323334353637383930313233");
    QTest::newRow("voice") << QStringList{"voice"}
        << QByteArray("5B000000F0C80014002403BBB6D3ADC4FACAB9D3C3CED2C3C7B5C4CDF8C2E7B6C1BFA8C6F7A3A1202020202020202037"
            "293555AA6699");
    // The relay delay takes two bytes, 300 = 0x012C as 2C 01, where the display delay after it
    // takes one. A display delay of 0 is sent as 00 and does not fall back to the default 0x14.
    QTest::newRow("voice all values") << QStringList{"voice", "--text", "欢迎光临", "--relay-delay", "300", "--beep", "11", "--display-delay", "0", "--device", "65535"}
        << QByteArray("5BFFFF0BF02C0100002403BBB6D3ADB9E2C1D92020202020202020202020202020202020202020202020202020202037"
            "293555AA6699");
    // Eighteen characters of two bytes each make 36 bytes (0x24), which fills the voice frame's
    // text field without a blank.
    QTest::newRow("voice 36 bytes") << QStringList{"voice", "--text", "一二三四五六七八九十一二三四五六七八", "--relay-delay", "65535"}
        << QByteArray("5B000000F0FFFF14002403D2BBB6FEC8FDCBC4CEE5C1F9C6DFB0CBBEC5CAAED2BBB6FEC8FDCBC4CEE5C1F9C6DFB0CB37"
            "293555AA6699");
    // The volume travels inside the speech as the characters [v10]. The byte before the display
    // text counts both: 5 + 28 = 33, or 0x21.
    QTest::newRow("tts") << QStringList{"tts"}
        << QByteArray("5C000000F0C80014002221BBB6D3ADC4FACAB9D3C3CED2C3C7B5C4CDF8C2E7B6C1BFA8C6F7A3A12020202020205B7631"
            "305DBBB6D3ADC4FACAB9D3C3CED2C3C7B5C4CDF8C2E7B6C1BFA8C6F7A3A155AA6699");
    // Volume 25 is sent as [v16]. With three characters of speech the count is 5 + 6 = 11, or
    // 0x0B.
    QTest::newRow("tts volume 25 capped") << QStringList{"tts", "--text", "Hi", "--tts-text", "请通行", "--volume", "25", "--relay-delay", "1", "--beep", "2"}
        << QByteArray("5C000002F001001400220B486920202020202020202020202020202020202020202020202020202020202020205B7631"
            "365DC7EBCDA8D0D055AA6699");
    // With no speech the volume mark is still sent, and [v0] is one character shorter, so the
    // count is 4.
    QTest::newRow("tts volume 0 empty speech") << QStringList{"tts", "--volume", "0", "--tts-text=", "--text="}
        << QByteArray("5C000000F0C80014002204202020202020202020202020202020202020202020202020202020202020202020205B7630"
            "5D55AA6699");
    // The speech count reaches the top of its one byte here: 5 for [v16] and 250 for the speech
    // make 255, or FF. The 17 characters of display text fill their 34 bytes.
    QTest::newRow("tts 34 bytes and long speech") << QStringList{"tts", "--text", "一二三四五六七八九十一二三四五六七", "--tts-text", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五", "--volume", "16"}
        << QByteArray("5C000000F0C800140022FFD2BBB6FEC8FDCBC4CEE5C1F9C6DFB0CBBEC5CAAED2BBB6FEC8FDCBC4CEE5C1F9C6DF5B7631"
            "365DD2BBB6FEC8FDCBC4CEE5C1F9C6DFB0CBBEC5CAAED2BBB6FEC8FDCBC4CEE5C1F9C6DFB0CBBEC5CAAED2BBB6FEC8FD"
            "CBC4CEE5C1F9C6DFB0CBBEC5CAAED2BBB6FEC8FDCBC4CEE5C1F9C6DFB0CBBEC5CAAED2BBB6FEC8FDCBC4CEE5C1F9C6DF"
            "B0CBBEC5CAAED2BBB6FEC8FDCBC4CEE5C1F9C6DFB0CBBEC5CAAED2BBB6FEC8FDCBC4CEE5C1F9C6DFB0CBBEC5CAAED2BB"
            "B6FEC8FDCBC4CEE5C1F9C6DFB0CBBEC5CAAED2BBB6FEC8FDCBC4CEE5C1F9C6DFB0CBBEC5CAAED2BBB6FEC8FDCBC4CEE5"
            "C1F9C6DFB0CBBEC5CAAED2BBB6FEC8FDCBC4CEE5C1F9C6DFB0CBBEC5CAAED2BBB6FEC8FDCBC4CEE5C1F9C6DFB0CBBEC5"
            "CAAED2BBB6FEC8FDCBC4CEE555AA6699");
    QTest::newRow("relay on") << QStringList{"relay", "on"}
        << QByteArray("780000F0C800");
    QTest::newRow("relay off") << QStringList{"relay", "off"}
        << QByteArray("780000E0C800");
    // One byte holds both the state and the relay: its high half is F for on and E for off, its
    // low half the relay number, so relay 8 on is F8 and relay 3 off is E3.
    QTest::newRow("relay on 8 longest") << QStringList{"relay", "on", "--relay", "8", "--relay-delay", "65535", "--device", "4660"}
        << QByteArray("783412F8FFFF");
    QTest::newRow("relay off 3") << QStringList{"relay", "off", "--relay", "3", "--device", "1", "--relay-delay", "0"}
        << QByteArray("780100E30000");
    QTest::newRow("sector read") << QStringList{"sector", "read"}
        << QByteArray("3B000001000000000001FFFFFFFFFFFF");
    // The byte after the sector is 00 for key B, where the row above, with no key type given, has
    // 01.
    QTest::newRow("sector read all values") << QStringList{"sector", "read", "--card", "1A2B3C4D", "--sector", "15", "--key-type", "B", "--key", "0123456789AB", "--device", "7"}
        << QByteArray("3B0700011A2B3C4D0F000123456789AB");
    // A card number of eight bytes is sent whole and makes the frame four bytes longer; the sector
    // and key move back by as much.
    QTest::newRow("sector read long card") << QStringList{"sector", "read", "--card", "0102030405060708", "--sector", "1"}
        << QByteArray("3B00000101020304050607080101FFFFFFFFFFFF");
    QTest::newRow("sector write") << QStringList{"sector", "write", "--data", "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F"}
        << QByteArray("3D000001000000000001FFFFFFFFFFFF000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
            "202122232425262728292A2B2C2D2E2F55AA6699");
    // The two bytes past 48 are neither cut nor refused: AABB goes out ahead of the closing
    // 55AA6699.
    QTest::newRow("sector write more than 48") << QStringList{"sector", "write", "--card", "11223344", "--sector", "2", "--key-type", "B", "--data", "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2FAABB"}
        << QByteArray("3D000001112233440200FFFFFFFFFFFF000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
            "202122232425262728292A2B2C2D2E2FAABB55AA6699");
    // The byte after the sector carries the mode plus one: 01, 02 and 03 for modes 0, 1 and 2. Key
    // B, with no mode given, makes it 00.
    QTest::newRow("sector key mode 0") << QStringList{"sector", "key", "--yes", "--new-trailer", "A0A1A2A3A4A57F078869B0B1B2B3B4B5", "--mode", "0"}
        << QByteArray("3A000001000000000001FFFFFFFFFFFFA0A1A2A3A4A57F078869B0B1B2B3B4B555AA6699");
    QTest::newRow("sector key mode 1") << QStringList{"sector", "key", "--yes", "--new-trailer", "A0A1A2A3A4A57F078869B0B1B2B3B4B5", "--mode", "1", "--sector", "4", "--card", "CAFEBABE"}
        << QByteArray("3A000001CAFEBABE0402FFFFFFFFFFFFA0A1A2A3A4A57F078869B0B1B2B3B4B555AA6699");
    QTest::newRow("sector key mode 2") << QStringList{"sector", "key", "--yes", "--new-trailer", "A0A1A2A3A4A57F078869B0B1B2B3B4B5", "--mode", "2", "--key", "112233445566"}
        << QByteArray("3A000001000000000003112233445566A0A1A2A3A4A57F078869B0B1B2B3B4B555AA6699");
    QTest::newRow("sector key key B") << QStringList{"sector", "key", "--yes", "--new-trailer", "A0A1A2A3A4A57F078869B0B1B2B3B4B5", "--key-type", "B", "--device", "9"}
        << QByteArray("3A090001000000000000FFFFFFFFFFFFA0A1A2A3A4A57F078869B0B1B2B3B4B555AA6699");
    QTest::newRow("sector active") << QStringList{"sector", "active", "--sector", "3", "--key-type", "B", "--key", "0A0B0C0D0E0F"}
        << QByteArray("4B000001830A0B0C0D0E0F55AA6699");
    // Switching off sends neither sector nor key: the device number, a 00 and the closing bytes
    // are the whole frame.
    QTest::newRow("sector active off") << QStringList{"sector", "active", "--off", "--device", "12"}
        << QByteArray("4B0C000055AA6699");
}

// Checks what the program says it sent before what arrived, so a failure shows whether the frame
// was built wrongly or changed on its way.
void TestCtlFrames::sentAsBefore()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, hex);
    QUdpSocket reader;
    // Port 0 lets the system pick a free port. The bind has to come before the arguments are
    // completed, as localPort() is only known after it.
    QVERIFY(reader.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    args << "--json" << "--to" << QStringLiteral("127.0.0.1:%1").arg(reader.localPort()) << "--bind" << "127.0.0.1:0";
    if (args.first() == QLatin1String("sector"))
        args << "--timeout" << "1" << "--retries" << "0";   // nobody answers: one try, then exit 1

    QProcess ctl;
    ctl.start(QStringLiteral(RFIDCTL_PATH), args);
    const int code = finishedCode(ctl, 20000);
    QCOMPARE(code, args.first() == QLatin1String("sector") ? 1 : 0);
    const QList<QJsonObject> lines = jsonLines(ctl.readAllStandardOutput());
    // Guards the calls of first() below, which need a list that is not empty.
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first().value("type").toString(), QStringLiteral("sent"));
    // The JSON groups the hex with blanks; they are taken out to match the form of the rows.
    QCOMPARE(lines.first().value("hex").toString().remove(' ').toLatin1(), hex);

    // The datagram has usually arrived while the program was being waited for, so pending data is
    // looked for first; waiting alone would be waiting for a further one.
    QVERIFY(reader.hasPendingDatagrams() || reader.waitForReadyRead(20000));
    QCOMPARE(reader.receiveDatagram().data().toHex().toUpper(), hex);
    // One command sends one datagram. For the sector verbs this also holds them to --retries 0.
    QVERIFY(!reader.hasPendingDatagrams());
}

QTEST_GUILESS_MAIN(TestCtlFrames)
#include "tst_ctl_frames.moc"
