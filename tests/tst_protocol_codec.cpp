// The codec both ways: every kind's value encodes to bytes that decode back to
// the same value (one table a family, with the edge values), every length
// below a kind's shortest is refused with the fault that says so, and the one
// reading of the key change's authentication byte.
#include "protocol/codec.h"
#include "protocol/format.h"
#include "protocol/wire.h"

#include <QtTest>

Q_DECLARE_METATYPE(Frame)

namespace {

const Ipv4 kAddress{{{192, 168, 1, 228}}};
const Ipv4 kZero{{{0, 0, 0, 0}}};
const Ipv4 kAllOnes{{{255, 255, 255, 255}}};

QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// A hardware serial that fills the receive buffer with the report's head.
QByteArray longSerial(int head)
{
    QByteArray s(kReceiveBufferSize - head, '\0');
    for (int i = 0; i < s.size(); ++i)
        s[i] = char(i * 7 + 1);
    return s;
}

CardReport card(quint8 kind, quint16 deviceNo, quint32 number, const QByteArray &serial, quint16 unused = 0)
{
    CardReport c;
    c.kind = kind;
    c.address = kAddress;
    c.deviceNo = deviceNo;
    c.packet = 7;
    c.cardNumber = number;
    c.unused = unused;
    c.hardwareSerial = serial;
    return c;
}

DeviceInfoReport deviceInfo(quint16 deviceNo, const QByteArray &serial)
{
    DeviceInfoReport r;
    r.address = kAddress;
    r.mask = Ipv4{{{255, 255, 255, 0}}};
    r.port = 39169;
    r.deviceNo = deviceNo;
    r.gateway = Ipv4{{{192, 168, 1, 1}}};
    r.gatewayMac = bytes("001122334455");
    r.server = Ipv4{{{192, 168, 1, 100}}};
    r.serverMac = bytes("66778899AABB");
    r.flagsLow = 0x02;
    r.flagsHigh = 0x25;
    r.factorySerial = bytes("12345678");
    r.hardwareSerial = serial;
    return r;
}

NetParamsCommand netParams(quint16 deviceNo, quint16 port)
{
    NetParamsCommand c;
    c.address = kAddress;
    c.mask = kAllOnes;
    c.server = kZero;
    c.serverMac = bytes("66778899AABB");
    c.gateway = Ipv4{{{10, 0, 0, 1}}};
    c.gatewayMac = bytes("001122334455");
    c.deviceNo = deviceNo;
    c.port = port;
    c.factorySerial = bytes("12345678");
    c.flags = 0xA5;
    return c;
}

template<typename T>
T relayText(quint16 deviceNo, const QByteArray &text)
{
    T c;
    c.deviceNo = deviceNo;
    c.beepPattern = 11;
    c.relayCode = 0xF3;
    c.relayDelay = 65535;
    c.displayDelay = 255;
    c.text = text;
    return c;
}

template<typename T>
T sectorCommand(quint16 deviceNo, const QByteArray &cardNo, quint8 auth)
{
    T c;
    c.deviceNo = deviceNo;
    c.card = cardNo;
    c.sector = 15;
    c.auth = auth;
    c.key = bytes("5C3A96E1D07B");
    return c;
}

QString hex(const QByteArray &b)
{
    return hexDump(b).trimmed();
}

} // namespace

class TestCodec : public QObject
{
    Q_OBJECT

private slots:
    void discovery_data();
    void discovery() { roundTrip(); }
    void cardReports_data();
    void cardReports() { roundTrip(); }
    void outputs_data();
    void outputs() { roundTrip(); }
    void sectors_data();
    void sectors() { roundTrip(); }

    void shortestOfEachKind_data();
    void shortestOfEachKind();
    void faults_data();
    void faults();

    void keyChangeReading_data();
    void keyChangeReading();
    void everyAuthByte();

private:
    void roundTrip();
};

// decode(encode(x)) == x, the kind the table gives, and the same bytes again.
void TestCodec::roundTrip()
{
    QFETCH(Frame, value);
    QFETCH(quint8, kind);
    QFETCH(int, size);
    const QByteArray encoded = encodeFrame(value);
    QCOMPARE(encoded.size(), size);
    QCOMPARE(quint8(encoded.at(0)), kind);
    const DecodedFrame decoded = decodeFrame(encoded);
    QVERIFY2(decoded.ok(), qPrintable(faultText(decoded)));
    QCOMPARE(decoded.kind->code, kind);
    QVERIFY2(decoded.frame == value, qPrintable(hex(encodeFrame(decoded.frame)) + QStringLiteral("\n    vs ") + hex(encoded)));
    QCOMPARE(encodeFrame(decoded.frame), encoded);
}

void TestCodec::discovery_data()
{
    QTest::addColumn<Frame>("value");
    QTest::addColumn<quint8>("kind");
    QTest::addColumn<int>("size");
    QTest::newRow("A6") << Frame(SearchRequest{}) << Kind::Search << 1;
    QTest::newRow("F2 device 0, no serial") << Frame(deviceInfo(0, QByteArray())) << Kind::DeviceInfo << 39;
    QTest::newRow("F2 device 65535, 8-byte serial") << Frame(deviceInfo(65535, bytes("A1B2C3D4E5F60708")))
                                                    << Kind::DeviceInfo << 47;
    QTest::newRow("F2 serial to the end of the buffer") << Frame(deviceInfo(1, longSerial(39))) << Kind::DeviceInfo
                                                        << kReceiveBufferSize;
    QTest::newRow("F3 bare") << Frame(AddressReport{kAddress, QByteArray()}) << Kind::AddressReport << 5;
    QTest::newRow("F3 with the rest") << Frame(AddressReport{kAllOnes, bytes("01020304")}) << Kind::AddressReport << 9;
    QTest::newRow("F9 device 0, port 1") << Frame(netParams(0, 1)) << Kind::NetParams << 42;
    QTest::newRow("F9 device 65535, port 65535") << Frame(netParams(65535, 65535)) << Kind::NetParams << 42;
}

void TestCodec::cardReports_data()
{
    QTest::addColumn<Frame>("value");
    QTest::addColumn<quint8>("kind");
    QTest::addColumn<int>("size");
    const QByteArray serial = bytes("A1B2C3D4E5F60708");
    QTest::newRow("C1 device 0") << Frame(card(Kind::IcCard, 0, 0x04030201, serial, 0x55)) << Kind::IcCard << 22;
    QTest::newRow("C1 device 65535, no serial") << Frame(card(Kind::IcCard, 65535, 0xFFFFFFFF, QByteArray()))
                                                << Kind::IcCard << 14;
    QTest::newRow("C1 serial to the end") << Frame(card(Kind::IcCard, 1, 1, longSerial(14))) << Kind::IcCard
                                          << kReceiveBufferSize;
    QTest::newRow("D1") << Frame(card(Kind::IdCard, 5, 0x0D0C0B0A, serial, 0xAA)) << Kind::IdCard << 22;
    QTest::newRow("D1 of 14: unused byte, no serial") << Frame(card(Kind::IdCard, 5, 1, QByteArray())) << Kind::IdCard
                                                      << 14;
    CardReport d13 = card(Kind::IdCard, 5, 1, QByteArray());
    d13.endsAtCard = true;
    QTest::newRow("D1 of 13: ends at the card") << Frame(d13) << Kind::IdCard << 13;
    QTest::newRow("CF two unused bytes") << Frame(card(Kind::IcCardLeave, 0, 7, serial, 0xBEEF)) << Kind::IcCardLeave
                                         << 23;
    QTest::newRow("DF no serial") << Frame(card(Kind::IdCardLeave, 65535, 7, QByteArray())) << Kind::IdCardLeave << 15;
    QTest::newRow("69") << Frame(Acknowledgement{bytes("C0A801E401000700")}) << Kind::Ack << 9;
}

void TestCodec::outputs_data()
{
    QTest::addColumn<Frame>("value");
    QTest::addColumn<quint8>("kind");
    QTest::addColumn<int>("size");
    QTest::newRow("5A no text") << Frame(DisplayBeepCommand{0, 0, 0, QByteArray()}) << Kind::DisplayBeep << 5;
    QTest::newRow("5A device 65535") << Frame(DisplayBeepCommand{65535, 11, 255, bytes("BFA8BAC53A")})
                                     << Kind::DisplayBeep << 10;
    auto speak = relayText<DisplaySpeakCommand>(0, QByteArray(36, ' '));
    speak.voiceCodes = bytes("372935");
    QTest::newRow("5B as the window sends it") << Frame(speak) << Kind::DisplaySpeak << 54;
    auto bare = relayText<DisplaySpeakCommand>(65535, QByteArray());
    bare.spare = 0x7E;
    QTest::newRow("5B empty fields") << Frame(bare) << Kind::DisplaySpeak << 15;
    auto tts = relayText<DisplayTtsCommand>(5, QByteArray(34, 'x'));
    tts.speech = QByteArray("[v16]") + QByteArray(250, 'y');
    QTest::newRow("5C 255-byte speech") << Frame(tts) << Kind::DisplayTts << 49 + 255;
    QTest::newRow("78 on") << Frame(RelayCommand{0, 0xF2, 100}) << Kind::Relay << 6;
    QTest::newRow("78 off, device 65535") << Frame(RelayCommand{65535, 0xE0, 65535}) << Kind::Relay << 6;
}

void TestCodec::sectors_data()
{
    QTest::addColumn<Frame>("value");
    QTest::addColumn<quint8>("kind");
    QTest::addColumn<int>("size");
    const QByteArray card4 = bytes("12345678");
    QTest::newRow("3B card of 4") << Frame(sectorCommand<SectorReadCommand>(0, card4, 1)) << Kind::SectorRead << 16;
    QTest::newRow("3B no card number") << Frame(sectorCommand<SectorReadCommand>(65535, QByteArray(), 0))
                                       << Kind::SectorRead << 12;
    QTest::newRow("3B card of 7") << Frame(sectorCommand<SectorReadCommand>(5, bytes("01020304050607"), 1))
                                  << Kind::SectorRead << 19;
    auto write = sectorCommand<SectorWriteCommand>(5, card4, 1);
    write.data = QByteArray(48, '\x11');
    QTest::newRow("3D 48 bytes") << Frame(write) << Kind::SectorWrite << 68;
    write.data = QByteArray(64, '\x22');
    write.deviceNo = 65535;
    QTest::newRow("3D 64 bytes") << Frame(write) << Kind::SectorWrite << 84;
    auto change = sectorCommand<KeyChangeCommand>(0, card4, 3);
    change.trailer = bytes("A0A1A2A3A4A57F078869B0B1B2B3B4B5");
    QTest::newRow("3A card of 4") << Frame(change) << Kind::KeyChange << 36;
    change.card = QByteArray();
    QTest::newRow("3A no card number") << Frame(change) << Kind::KeyChange << 32;
    QTest::newRow("4B card numbers only") << Frame(ActiveReadCommand{258, false, 0, false, QByteArray()})
                                          << Kind::ActiveRead << 8;
    QTest::newRow("4B sector 5, key B") << Frame(ActiveReadCommand{0, true, 5, true, bytes("FFFFFFFFFFFF")})
                                        << Kind::ActiveRead << 15;
    QTest::newRow("4B sector 127, key A") << Frame(ActiveReadCommand{65535, true, 127, false, bytes("010203040506")})
                                          << Kind::ActiveRead << 15;

    SectorDataReport c3{kAddress, 65535, 3, 2, 1, 1, card4, QByteArray(48, '\x33')};
    QTest::newRow("C3 one unit") << Frame(c3) << Kind::SectorData << 64;
    SectorDataReport c3short{kAddress, 0, 0, 1, 0, 1, bytes("1234"), QByteArray()};
    QTest::newRow("C3 ending in its card number") << Frame(c3short) << Kind::SectorData << 14;
    SectorReadReply ok{kAddress, 0, 9, card4, 1, SectorResult::kOk, QByteArray(48, '\x44')};
    QTest::newRow("C5 success") << Frame(ok) << Kind::SectorReadReply << 62;
    SectorReadReply refused{kAddress, 65535, 0, card4, 15, SectorResult::kKeyRefused, QByteArray()};
    QTest::newRow("C5 key refused") << Frame(refused) << Kind::SectorReadReply << 14;
    SectorWriteReply written{Kind::SectorWrite, kAddress, 0, 1, card4, 2, quint8(0), QByteArray()};
    QTest::newRow("CD answering 3D") << Frame(written) << Kind::SectorWriteReply << 15;
    SectorWriteReply bareCd{Kind::ActiveRead, kAddress, 65535, 1, card4, 2, std::nullopt, QByteArray()};
    QTest::newRow("CD without a result") << Frame(bareCd) << Kind::SectorWriteReply << 14;
    SectorWriteReply longer{Kind::KeyChange, kAddress, 1, 1, card4, 2, quint8(0x0C), bytes("0102")};
    QTest::newRow("CD with bytes after its result") << Frame(longer) << Kind::SectorWriteReply << 17;
}

// For every kind, the smallest value there is encodes to exactly the
// table's shortest length, and every datagram shorter than that is refused.
void TestCodec::shortestOfEachKind_data()
{
    QTest::addColumn<Frame>("value");
    const QByteArray card4 = bytes("12345678");
    auto write = sectorCommand<SectorWriteCommand>(0, card4, 1);
    auto change = sectorCommand<KeyChangeCommand>(0, QByteArray(), 1);
    change.trailer = QByteArray(16, '\0');
    CardReport d13 = card(Kind::IdCard, 0, 0, QByteArray());
    d13.endsAtCard = true;
    const QList<Frame> smallest = {
        SearchRequest{},
        Acknowledgement{QByteArray(8, '\0')},
        netParams(0, 0),
        DisplayBeepCommand{},
        relayText<DisplaySpeakCommand>(0, QByteArray()),
        relayText<DisplayTtsCommand>(0, QByteArray()),
        RelayCommand{},
        sectorCommand<SectorReadCommand>(0, QByteArray(), 1),
        write,
        change,
        ActiveReadCommand{},
        deviceInfo(0, QByteArray()),
        AddressReport{},
        card(Kind::IcCard, 0, 0, QByteArray()),
        d13,
        card(Kind::IcCardLeave, 0, 0, QByteArray()),
        card(Kind::IdCardLeave, 0, 0, QByteArray()),
        SectorDataReport{kAddress, 0, 0, 0, 0, 0, QByteArray(), QByteArray()},
        SectorReadReply{kAddress, 0, 0, card4, 0, 1, QByteArray()},
        SectorWriteReply{Kind::ActiveRead, kAddress, 0, 0, card4, 0, std::nullopt, QByteArray()},
    };
    int count = 0;
    kindTable(&count);
    QCOMPARE(smallest.size(), count);   // one row for every kind of the table
    for (const Frame &f : smallest)
        QTest::addRow("%s", qPrintable(kindText(quint8(encodeFrame(f).at(0))))) << f;
}

void TestCodec::shortestOfEachKind()
{
    QFETCH(Frame, value);
    const QByteArray encoded = encodeFrame(value);
    const KindInfo *kind = kindInfo(quint8(encoded.at(0)));
    QVERIFY(kind);
    QCOMPARE(encoded.size(), kind->shortest);
    QVERIFY(decodeFrame(encoded).ok());
    for (int n = 0; n < encoded.size(); ++n) {
        const DecodedFrame d = decodeFrame(encoded.left(n));
        QVERIFY2(!d.ok(), qPrintable(QStringLiteral("%1 bytes decoded").arg(n)));
        // A guarded kind cut short has no guard left; the others are too short.
        const FrameFault expected = n == 0 ? FrameFault::Empty : FrameFault::TooShort;
        if (!(kind->guarded && d.fault == FrameFault::NoGuard))
            QCOMPARE(int(d.fault), int(expected));
        QVERIFY(!faultText(d).isEmpty());
    }
}

void TestCodec::faults_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("words");
    QTest::newRow("empty") << QByteArray() << int(FrameFault::Empty) << QStringLiteral("Empty datagram");
    QTest::newRow("unknown kind") << bytes("4D42") << int(FrameFault::UnknownKind) << QStringLiteral("Unknown kind 0x4D");
    QTest::newRow("C1 of 9") << bytes("C1C0A801E401000700") << int(FrameFault::TooShort)
                             << QStringLiteral("C1 (IC card) needs at least 14 bytes, the datagram has 9");
    QTest::newRow("F9 of 43") << encodeFrame(netParams(1, 1)) + bytes("00") << int(FrameFault::WrongLength)
                              << QStringLiteral("F9 (network parameters) does not take 43 bytes");
    QTest::newRow("78 of 7") << bytes("78050001640000") << int(FrameFault::WrongLength)
                             << QStringLiteral("Bytes after the end of the frame");
    QTest::newRow("4B guard wrong") << bytes("4B05000055AA6698") << int(FrameFault::NoGuard)
                                    << QStringLiteral("Command guard is not 55 AA 66 99");
    QTest::newRow("4B of 8 with variant 01") << bytes("4B05000155AA6699") << int(FrameFault::UnknownVariant)
                                             << QStringLiteral("none of them");
    QTest::newRow("5B counts one short") << bytes("5B050000F0C800140001024155AA6699") << int(FrameFault::CountsDisagree)
                                         << QStringLiteral("do not add up to its 16 bytes");
    QTest::newRow("A6 with a byte more") << bytes("A600") << int(FrameFault::WrongLength)
                                         << QStringLiteral("A6 (search) does not take 2 bytes");
}

void TestCodec::faults()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, fault);
    QFETCH(QString, words);
    const DecodedFrame d = decodeFrame(datagram);
    QCOMPARE(int(d.fault), fault);
    QVERIFY2(faultText(d).contains(words), qPrintable(faultText(d)));
}

void TestCodec::keyChangeReading_data()
{
    QTest::addColumn<int>("keyType");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("auth");
    QTest::addColumn<bool>("expressible");
    // The window's sum for each of its six choices.
    QTest::newRow("key B, key A only") << 0 << 0 << 0 << true;
    QTest::newRow("key B, key A and access") << 0 << 1 << 1 << false;
    QTest::newRow("key B, whole trailer") << 0 << 2 << 2 << false;
    QTest::newRow("key A, key A only") << 1 << 0 << 1 << true;
    QTest::newRow("key A, key A and access") << 1 << 1 << 2 << true;
    QTest::newRow("key A, whole trailer") << 1 << 2 << 3 << true;
}

void TestCodec::keyChangeReading()
{
    QFETCH(int, keyType);
    QFETCH(int, mode);
    QFETCH(int, auth);
    QFETCH(bool, expressible);
    const KeyChange asked{KeyType(keyType), KeyChangeMode(mode)};
    QCOMPARE(int(keyChangeAuth(asked)), auth);
    QCOMPARE(keyChangeExpressible(asked), expressible);
    const std::optional<KeyChange> read = readKeyChangeAuth(quint8(auth));
    QVERIFY(read);
    QCOMPARE(*read == asked, expressible);
    // What cannot be said is read as key A with the mode one lower: never
    // as more than was asked of the trailer.
    if (!expressible) {
        QCOMPARE(read->opensWith, KeyType::A);
        QCOMPARE(int(read->mode), mode - 1);
    }
}

void TestCodec::everyAuthByte()
{
    for (int auth = 0; auth < 256; ++auth) {
        const std::optional<KeyChange> read = readKeyChangeAuth(quint8(auth));
        QCOMPARE(bool(read), auth <= 3);
        if (read)
            QCOMPARE(int(keyChangeAuth(*read)), auth);
    }
    QCOMPARE(keyChangeText(KeyChange{KeyType::A, KeyChangeMode::KeyAAndAccess}),
             QStringLiteral("key A opens the sector; it changes key A and the access bytes"));
}

QTEST_APPLESS_MAIN(TestCodec)
#include "tst_protocol_codec.moc"
