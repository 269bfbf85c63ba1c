// The codec both ways: every kind's value encodes to bytes that decode back to
// the same value (one table a family, with the edge values), every length
// below a kind's shortest is refused with the fault that says so, and the one
// reading of the key change's authentication byte.
#include "testing/codeccorpus.h"

#include "protocol/codec.h"
#include "protocol/format.h"
#include "protocol/wire.h"

#include <QtTest>
#include <vector>

// addColumn<Frame> and QFETCH(Frame, ...) carry the value through Qt's meta-type system, which
// must know the type by the time those templates are instantiated. The macro has to stand at
// global scope, so it comes before the namespace.
Q_DECLARE_METATYPE(Frame)

namespace {

using namespace corpus;

// For failure messages only; trimming keeps the two dumps tight around the "vs" that roundTrip
// puts between them.
QString hex(const QByteArray &b)
{
    return hexDump(b).trimmed();
}

} // namespace

// Qt Test runs each slot once for every row that the slot of the same name ending in _data adds;
// everyAuthByte has no such partner and does its own loop. The check macros return from the
// function they stand in, so a failed check ends that row and later lines may rely on the earlier
// ones.
class TestCodec : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void inPlace_data();
    void inPlace();

    void shortestOfEachKind_data();
    void shortestOfEachKind();
    void faults_data();
    void faults();

    void keyChangeReading_data();
    void keyChangeReading();
    void everyAuthByte();
};

// decode(encode(x)) == x, the kind the table gives, and the same bytes again.
void TestCodec::roundTrip()
{
    QFETCH(Frame, value);
    QFETCH(quint8, kind);
    QFETCH(int, size);
    const QByteArray encoded = encodeFrame(value);
    // Comparing the size first also keeps an empty result from reaching at(0), which needs at
    // least one byte.
    QCOMPARE(encoded.size(), size);
    QCOMPARE(quint8(encoded.at(0)), kind);
    const DecodedFrame decoded = decodeFrame(encoded);
    // ok() must hold before decoded.kind is followed on the next line.
    QVERIFY2(decoded.ok(), qPrintable(faultText(decoded)));
    QCOMPARE(decoded.kind->code, kind);
    // A mismatch is reported as bytes, so the decoded value is encoded again for the message.
    QVERIFY2(decoded.frame == value, qPrintable(hex(encodeFrame(decoded.frame)) + QStringLiteral("\n    vs ") + hex(encoded)));
    // Checked apart from the equality above: it compares the bytes themselves, whatever the
    // frame's == takes into account.
    QCOMPARE(encodeFrame(decoded.frame), encoded);
}

// The corpus, one family after the other.
void TestCodec::roundTrip_data()
{
    // The rows stream value, kind and size in the order of these columns, and the types must match
    // the QFETCH lines of roundTrip.
    QTest::addColumn<Frame>("value");
    QTest::addColumn<quint8>("kind");
    QTest::addColumn<int>("size");
    for (const Row &row : corpus::roundTrip())
        QTest::addRow("%s: %s", qPrintable(row.family), qPrintable(row.name)) << row.value << row.kind << row.size;
}

// The writers into room and the readers in place (the listener's and the
// load generator's, which allocate nothing) against the encoders and
// decoders, over the corpus rows of their kinds.
void TestCodec::inPlace_data()
{
    QTest::addColumn<Frame>("value");
    for (const Row &row : corpus::roundTrip()) {
        // The last branch of inPlace takes whatever is neither a CardReport nor an Acknowledgement
        // for a DisplayBeepCommand, and std::get throws on anything else. A kind added here needs
        // its own branch there.
        if (std::holds_alternative<CardReport>(row.value) || std::holds_alternative<Acknowledgement>(row.value)
            || std::holds_alternative<DisplayBeepCommand>(row.value))
            QTest::addRow("%s: %s", qPrintable(row.family), qPrintable(row.name)) << row.value;
    }
}

void TestCodec::inPlace()
{
    QFETCH(Frame, value);
    const QByteArray encoded = encodeFrame(value);
    // The writers get a bare pointer and no size, so the room must hold the whole frame. With 16
    // bytes to spare, a result slightly too long still lies inside the vector and fails as a
    // longer hex text. The 7E filling makes a byte that was never written stand out, where a zero
    // could pass for a real one.
    std::vector<char> room(size_t(encoded.size()) + 16, '\x7E');
    if (const auto *c = std::get_if<CardReport>(&value)) {
        // encodeInto returns the length it wrote. It runs while the constructor's arguments are
        // evaluated, so the room is already filled when QByteArray copies from it.
        QCOMPARE(QByteArray(room.data(), encodeInto(*c, room.data())).toHex(' '), encoded.toHex(' '));
        const std::optional<EchoedHeader> h = readEchoedHeader(encoded.constData(), kReportHeaderSize);
        QVERIFY(h);
        QCOMPARE(h->kind, c->kind);
        QCOMPARE(h->address, c->address);
        QCOMPARE(h->deviceNo, c->deviceNo);
        QCOMPARE(h->packet, c->packet);
        // The length must match exactly: one byte more yields nothing, although the encoded report
        // does hold that byte.
        QVERIFY(!readEchoedHeader(encoded.constData(), kReportHeaderSize + 1));
    } else if (std::holds_alternative<Acknowledgement>(value)) {
        // Written from the report it answers, whose bytes 1..8 it echoes.
        QCOMPARE(QByteArray(room.data(), writeAck(encoded.constData(), room.data())).toHex(' '), encoded.toHex(' '));
    } else {
        const auto &d = std::get<DisplayBeepCommand>(value);
        // The view gives its text as a pointer and a length, so encoded has to stay alive and
        // unchanged while v is in use.
        const std::optional<DisplayBeepView> v = viewDisplayBeep(encoded.constData(), encoded.size());
        QVERIFY(v);
        QCOMPARE(v->deviceNo, d.deviceNo);
        QCOMPARE(v->beepPattern, d.beepPattern);
        QCOMPARE(v->displayDelay, d.displayDelay);
        QCOMPARE(QByteArray(v->text, v->textSize), d.text);
        FrameFault fault = FrameFault::None;
        // Only the length passed is short; the buffer behind it is whole. fault starts as None, so
        // the comparison below also proves that the refusal set it.
        QVERIFY(!viewDisplayBeep(encoded.constData(), kindInfo(Kind::DisplayBeep)->shortest - 1, &fault));
        QCOMPARE(int(fault), int(FrameFault::TooShort));
    }
}

// For every kind, the smallest value there is encodes to exactly the
// table's shortest length, and every datagram shorter than that is refused.
void TestCodec::shortestOfEachKind_data()
{
    QTest::addColumn<Frame>("value");
    const QList<Frame> smallest = smallestOfEachKind();
    int count = 0;
    const KindInfo *table = kindTable(&count);
    // This must come before the loop: with fewer values than kinds, at(i) would run past the end
    // of the list.
    QCOMPARE(smallest.size(), count);   // one row for every kind of the table, in its order
    for (int i = 0; i < count; ++i) {
        // The row is named from the table, so a value out of order would otherwise be tested under
        // another kind's name.
        QCOMPARE(quint8(encodeFrame(smallest.at(i)).at(0)), table[i].code);
        QTest::addRow("%s", qPrintable(kindText(table[i].code))) << smallest.at(i);
    }
}

void TestCodec::shortestOfEachKind()
{
    QFETCH(Frame, value);
    const QByteArray encoded = encodeFrame(value);
    // kindInfo gives a null pointer for a byte that is no kind, hence the check before shortest is
    // read.
    const KindInfo *kind = kindInfo(quint8(encoded.at(0)));
    QVERIFY(kind);
    QCOMPARE(encoded.size(), kind->shortest);
    QVERIFY(decodeFrame(encoded).ok());
    // Whatever else is wrong with it, a datagram cut short is too short first.
    for (int n = 0; n < encoded.size(); ++n) {
        // left(n) keeps the first n bytes, so n = 0 is the empty datagram and every longer cut
        // still has its kind byte. For A6, a single byte long, only n = 0 is tried.
        const DecodedFrame d = decodeFrame(encoded.left(n));
        QCOMPARE(int(d.fault), int(n == 0 ? FrameFault::Empty : FrameFault::TooShort));
        QVERIFY(!faultText(d).isEmpty());
    }
}

// The words column holds just a part of the message, because faults looks for it with contains.
// The fault travels as an int, which needs no meta-type declaration of its own.
void TestCodec::faults_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("words");
    // Encodes to 64 bytes, 16 before the payload and 48 of payload; a row below cuts it to 40.
    const QByteArray c3 = encodeFrame(SectorDataReport{kAddress, 1, 2, 1, 0, 1, bytes("01020304"),
                                                       QByteArray(48, '\x33')});
    QTest::newRow("empty") << QByteArray() << int(FrameFault::Empty)
                           << QStringLiteral("Empty datagram: a frame needs at least its kind byte");
    QTest::newRow("unknown kind") << bytes("4D42") << int(FrameFault::UnknownKind) << QStringLiteral("Unknown kind 0x4D");
    QTest::newRow("C1 of 9") << bytes("C1C0A801E401000700") << int(FrameFault::TooShort)
                             << QStringLiteral("Datagram too short for its kind: C1 (IC card report) needs at least "
                                               "14 bytes, the datagram has 9");
    QTest::newRow("F3 of 8: shorter than a report header") << bytes("F3C0A801E4000000") << int(FrameFault::TooShort)
                                                           << QStringLiteral("F3 (Address report) needs at least 9 bytes");
    // 4 + 34 = 38 bytes. The shortest form is 39, 5 bytes and then 34 characters, so the first
    // space counts among the 5 and 33 characters remain.
    QTest::newRow("5A of 38: fewer than 34 characters") << bytes("5A000000") + QByteArray(34, ' ')
                                                         << int(FrameFault::TooShort)
                                                         << QStringLiteral("needs at least 39 bytes, the datagram has 38");
    QTest::newRow("C3 payload cut short") << c3.left(40) << int(FrameFault::TooShort)
                                          << QStringLiteral("C3 (Sector data report) needs at least 64 bytes");
    // Same kind as the row above, yet 16 bytes are needed here and not 64: the length depends on
    // what the frame's own bytes say, not on the kind alone.
    QTest::newRow("C3 of 15 that completes its transfer")
        << bytes("C3C0A801E40100010001010001020304").left(15) << int(FrameFault::TooShort)
        << QStringLiteral("needs at least 16 bytes, the datagram has 15");
    // These 14 bytes lack the 48 bytes of data that a success carries: 14 + 48 = 62.
    QTest::newRow("C5 success without its data") << bytes("C5C0A801E4010000010203040500") << int(FrameFault::TooShort)
                                                 << QStringLiteral("C5 (Sector read reply) needs at least 62 bytes");
    QTest::newRow("CD answering 3D without its result") << bytes("CD3DC0A801E40100000102030400")
                                                        << int(FrameFault::TooShort)
                                                        << QStringLiteral("needs at least 15 bytes, the datagram has 14");
    // 16 + 43 + 4 bytes of guard = 63. The guard is in place, so the length is the only thing
    // wrong.
    QTest::newRow("3D of 63") << bytes("3D0000010102030400015C3A96E1D07B") + QByteArray(43, '\x11') + kCommandGuard
                              << int(FrameFault::TooShort)
                              << QStringLiteral("3D (Sector write command) needs at least 64 bytes");
    QTest::newRow("F9 of 43") << encodeFrame(netParams(1, 1)) + bytes("00") << int(FrameFault::WrongLength)
                              << QStringLiteral("Bytes after the end of the frame: F9 (Network parameters command) "
                                                "takes only 42 of the datagram's 43 bytes");
    QTest::newRow("78 of 7") << bytes("78050001640000") << int(FrameFault::WrongLength)
                             << QStringLiteral("Bytes after the end of the frame");
    QTest::newRow("A6 with a byte more") << bytes("A600") << int(FrameFault::WrongLength)
                                         << QStringLiteral("A6 (Search request) takes only 1 of the datagram's 2 bytes");
    // Eight bytes is the right length for form 00, so the check gets as far as the guard, whose
    // last byte is 98 and not 99.
    QTest::newRow("4B guard wrong") << bytes("4B05000055AA6698") << int(FrameFault::NoGuard)
                                    << QStringLiteral("Command guard missing: 4B (Active read mode command) must end "
                                                      "in 55 AA 66 99");
    // The fourth byte chooses the form: 00 takes 8 bytes and 01 takes 15, while 02 in the next row
    // names none.
    QTest::newRow("4B variant 01 in 8 bytes") << bytes("4B05000155AA6699") << int(FrameFault::TooShort)
                                              << QStringLiteral("needs at least 15 bytes, the datagram has 8");
    QTest::newRow("4B variant 02") << bytes("4B05000255AA6699") << int(FrameFault::UnknownVariant)
                                   << QStringLiteral("Unknown form of its kind: the byte that chooses the form of 4B "
                                                     "(Active read mode command) names none");
    // Fifteen bytes would suit form 01, but the fourth byte is 00, and that byte decides, not the
    // length.
    QTest::newRow("4B variant 00 in 15 bytes") << bytes("4B000000055C3A96E1D07B55AA6699") << int(FrameFault::WrongLength)
                                               << QStringLiteral("takes only 8 of the datagram's 15 bytes");
    // The length follows from counts inside the frame: 11 bytes up to and including the counts, 1
    // + 2 bytes that the last two of them announce, and 4 of guard make 18.
    QTest::newRow("5B counts one short") << bytes("5B050000F0C800140001024155AA6699") << int(FrameFault::TooShort)
                                         << QStringLiteral("5B (Display, voice and relay command) needs at least 18 "
                                                           "bytes, the datagram has 16");
    // Here the counts are 1 and 1, so 11 + 2 + 4 = 17, and the extra 00 before the guard makes the
    // datagram 18.
    QTest::newRow("5B counts one long") << bytes("5B050000F0C80014000101413500") + kCommandGuard
                                        << int(FrameFault::WrongLength)
                                        << QStringLiteral("takes only 17 of the datagram's 18 bytes");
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
    // The numbers are cast to the enums in keyChangeReading: key type 0 is key B and 1 is key A,
    // and the modes run from 0 to 2. The byte expected is the sum of the two.
    QTest::addColumn<int>("keyType");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("auth");
    QTest::addColumn<bool>("expressible");
    // The window's sum for each of its six choices.
    QTest::newRow("key B, key A only") << 0 << 0 << 0 << true;
    // 0 + 1 gives the same byte as key A with mode 0, and the next row's 0 + 2 the same as key A
    // with mode 1. One byte can be read only one way, so both key B rows are marked as not
    // expressible.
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
    // Read from the table's number, not from the function's result, so the two directions are
    // checked independently.
    const std::optional<KeyChange> read = readKeyChangeAuth(quint8(auth));
    QVERIFY(read);
    QCOMPARE(*read == asked, expressible);
    // What cannot be said is read as key A with the mode one lower: never
    // as more than was asked of the trailer.
    if (!expressible) {
        QCOMPARE(read->opensWith, KeyType::A);
        // For example key B with mode 2 gives byte 2, which reads back as key A with mode 1. The
        // rows that get here have mode 1 or 2, so mode - 1 is never negative.
        QCOMPARE(int(read->mode), mode - 1);
    }
}

void TestCodec::everyAuthByte()
{
    // The counter is an int because a quint8 would wrap from 255 to 0 and the loop would never
    // end.
    for (int auth = 0; auth < 256; ++auth) {
        const std::optional<KeyChange> read = readKeyChangeAuth(quint8(auth));
        // Only 0 to 3, the sums the six choices can give, have a reading; the other 252 values
        // yield nothing.
        QCOMPARE(bool(read), auth <= 3);
        // The reverse of keyChangeReading: whatever a byte is read as must encode to that same
        // byte.
        if (read)
            QCOMPARE(int(keyChangeAuth(*read)), auth);
    }
    QCOMPARE(keyChangeText(KeyChange{KeyType::A, KeyChangeMode::KeyAAndAccess}),
             QStringLiteral("key A opens the sector; it changes key A and the access bytes"));
}

// The codec needs no application object or event loop, so none is created. The .moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestCodec)
#include "tst_protocol_codec.moc"
