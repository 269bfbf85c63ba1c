// Command frames (search, acknowledgement, outputs, sectors), compared byte for byte with
// worked examples. The command guard always comes from kCommandGuard.
#include "protocol/cardreports.h"
#include "protocol/discovery.h"
#include "protocol/outputs.h"
#include "protocol/sectors.h"
#include "protocol/wire.h"

#include <QtTest>

// Checks the byte layout of the card reader's command frames and which inputs the builders refuse.
// The _data slots call the builders while Qt Test collects rows, passing the results through
// sent() or refused(), so a row already holds the built frame, its error and the expected pair.
// The matching slot then only runs compareRow() on one row at a time. Expected bytes are put
// together by hand from head constants, GBK text, blanks and kCommandGuard, so a layout change
// must be made in both places. FrameError is a column type and therefore has to be a registered
// metatype.
Q_DECLARE_METATYPE(FrameError)

namespace {

QByteArray hex(const char *digits) { return QByteArray::fromHex(digits); }
// The count is in repetitions, not bytes: D6D0 taken 18 times gives 36 bytes, exactly the text
// field of a 5B frame.
QByteArray repeated(const char *digits, int times) { return hex(digits).repeated(times); }
QByteArray blanks(int n) { return QByteArray(n, ' '); }
QString chars(const QString &c, int times) { return c.repeated(times); }

const QString kWelcome = QStringLiteral("欢迎您使用我们的网络读卡器！");
// kWelcome in GBK: 14 double-byte characters.
const QByteArray kWelcomeGbk = hex("BBB6D3ADC4FACAB9D3C3CED2C3C7B5C4CDF8C2E7B6C1BFA8C6F7A3A1");
const QString kZhong = QStringLiteral("中");   // GBK D6 D0
const QString kHangul = QStringLiteral("가");  // no GBK form
const QString kEmoji = QStringLiteral("\U0001F600"); // outside the BMP: two UTF-16 units
// Longer than both display fields, 34 and 36, so one string shows where each frame type cuts. It
// is all ASCII, so characters and bytes coincide.
const QString kLetters40 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");
const QByteArray kKey = hex("5C3A96E1D07B"); // start value of the card key

// The window's start values.
constexpr quint8 kBeep = 0;
constexpr quint8 kDisplayDelay = 20;
constexpr quint16 kRelayDelay = 200;
constexpr int kVolume = 10;

// Head bytes with the start values and device number 0.
const QByteArray k5AHead = hex("5A 00 00 00 14");
// Two-byte numbers go low byte first: the relay delay 200 is C8 00. 14 is the display delay 20, 24
// is 36, the size of the text that follows, and 03 is the size of kVoice. These 11 bytes plus 36,
// 3 and the 4-byte guard make a frame of 54.
const QByteArray k5BHead = hex("5B 00 00 00 F0 C8 00 14 00 24 03");
// Ends at 22, the 34 bytes of display text. The next byte depends on the volume tag and the spoken
// text, so head5C() adds it.
const QByteArray k5CHeadNoCount = hex("5C 00 00 00 F0 C8 00 14 00 22");
const QByteArray kVoice = hex("37 29 35");
const QByteArray kTag10 = hex("5B 76 31 30 5D"); // "[v10]"

// The count covers the volume tag as well as the spoken text: 5 bytes of tag and 28 of GBK text
// give 33. It is a single byte, so 255 is the largest value that fits.
QByteArray head5C(int ttsBytes) { return k5CHeadNoCount + QByteArray(1, char(ttsBytes)); }

// Must run in a _data slot before the first row is added. The order here is the order of the <<
// values in sent() and refused(), and names and types must match the QFETCH lines in compareRow().
void addColumns()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<FrameError>("error");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<FrameError>("expectedError");
}

// Takes the builder's real error into the row, so an unexpected refusal shows up as an error
// mismatch and not just as an empty frame.
void sent(const char *name, const FrameResult &r, const QByteArray &expected)
{
    QTest::newRow(name) << r.frame << r.error << expected << FrameError::None;
}
// For builders that return a bare QByteArray. Both error columns get None, so the bytes alone
// decide, and a refusal is expected as an empty array, as for the 8-byte datagram in
// simple_data().
void sent(const char *name, const QByteArray &frame, const QByteArray &expected)
{
    QTest::newRow(name) << frame << FrameError::None << expected << FrameError::None;
}
// Expects an empty frame beside the error, so a builder that reports the right error but still
// returns some bytes fails the row.
void refused(const char *name, const FrameResult &r, FrameError expectedError)
{
    QTest::newRow(name) << r.frame << r.error << QByteArray() << expectedError;
}

void compareRow()
{
    QFETCH(QByteArray, frame);
    QFETCH(FrameError, error);
    QFETCH(QByteArray, expected);
    QFETCH(FrameError, expectedError);
    // The error is compared first because a failed QCOMPARE leaves the function, and the error
    // says more than an empty frame. As int, the values are printed on a mismatch.
    QCOMPARE(int(error), int(expectedError));
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

// Pads before building, so the rows test both steps together. Rows that need another device
// number, pattern or delay call displayBeepFrame() directly.
FrameResult beep(const QString &operatorText)
{
    return displayBeepFrame(0, kBeep, kDisplayDelay, paddedDisplayText(operatorText));
}
FrameResult speak(const QString &operatorText)
{
    return displaySpeakFrame(0, kBeep, kRelayDelay, kDisplayDelay, paddedDisplayText(operatorText));
}
FrameResult tts(const QString &operatorText, int volume, const QString &ttsText)
{
    return displayTtsFrame(0, kBeep, kRelayDelay, kDisplayDelay, volume, paddedDisplayText(operatorText),
                           ttsText);
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with its _data slot by name, so the two
// must be renamed together. The _data slot runs first, and its rows then drive one call each.
class TestWireFrames : public QObject
{
    Q_OBJECT

private slots:
    void guard();
    void padding();
    void simple_data();
    void simple() { compareRow(); }
    void displayBeep_data();
    void displayBeep() { compareRow(); }
    void displaySpeak_data();
    void displaySpeak() { compareRow(); }
    void displayTts_data();
    void displayTts() { compareRow(); }
    void relay_data();
    void relay() { compareRow(); }
    void sector_data();
    void sector() { compareRow(); }
    void activeRead_data();
    void activeRead() { compareRow(); }
    void lengths();
};

void TestWireFrames::guard()
{
    // The frame lengths in lengths() count on four guard bytes. A guard of another size would
    // break those totals even if the rest of the layout stayed the same.
    QCOMPARE(kCommandGuard.size(), 4);
}

void TestWireFrames::padding()
{
    QCOMPARE(paddedDisplayText(QString()), QString(36, QLatin1Char(' ')));
    // 36 blanks are appended whatever the length, not filled up to 36: two letters give 38
    // characters. As no display field is longer than 36, even an empty text fills it.
    QCOMPARE(paddedDisplayText(QStringLiteral("ab")), QStringLiteral("ab") + QString(36, QLatin1Char(' ')));
    QCOMPARE(paddedDisplayText(kWelcome).size(), 14 + 36);
}

void TestWireFrames::simple_data()
{
    addColumns();
    const QByteArray f2 = hex("F2 C0 A8 01 E4 FF FF FF 00 01 99 01 00 C0 A8 01 01 00 11 22 33 44 55 C0 A8 01 64"
                              " 66 77 88 99 AA BB 02 25 12 34 56 78 A1 B2 C3 D4 E5 F6 07 08");
    sent("search A6", searchFrame(), hex("A6"));
    // The acknowledgement is 69 followed by bytes 1 to 8 of the received datagram; the rest of the
    // report plays no part.
    sent("ack of the F2 example", ackFrame(f2), hex("69 C0 A8 01 E4 FF FF FF 00"));
    sent("ack of a 9-byte card report", ackFrame(hex("C1 0A 00 00 01 02 01 07 00")),
         hex("69 0A 00 00 01 02 01 07 00"));
    // Eight bytes leave only seven behind the first, one too few to copy, so the result is empty
    // and not a short frame.
    sent("ack of an 8-byte datagram", ackFrame(hex("C1 0A 00 00 01 02 01 07")), QByteArray());
}

void TestWireFrames::displayBeep_data()
{
    addColumns();
    // The 5A text field takes 34 characters, not bytes, so the frame length varies. 14 double-byte
    // characters and 20 blanks are 48 bytes, 53 with the head; 34 double-byte characters give 5 +
    // 68 = 73.
    sent("start values: 53 bytes", beep(kWelcome), k5AHead + kWelcomeGbk + blanks(20));
    sent("empty text: 39 bytes", beep(QString()), k5AHead + blanks(34));
    sent("40 ASCII letters: 39 bytes", beep(kLetters40), k5AHead + kLetters40.left(34).toLatin1());
    sent("20 Chinese characters: 59 bytes", beep(chars(kZhong, 20)), k5AHead + repeated("D6D0", 20) + blanks(14));
    sent("40 Chinese characters: 73 bytes", beep(chars(kZhong, 40)), k5AHead + repeated("D6D0", 34));
    // Device number 0 in the other rows cannot reveal a swapped byte order. 258 is 0102 in hex and
    // goes out as 02 01.
    sent("device 258, pattern 11, delay 255",
         displayBeepFrame(258, 11, 255, paddedDisplayText(QStringLiteral("OK"))),
         hex("5A 02 01 0B FF") + QByteArray("OK") + blanks(32));
    // The cut to 34 characters comes before the conversion to GBK, so a character behind it cannot
    // cause a refusal. 5B and 5C work the other way round.
    sent("non-GBK character at position 40 is cut away",
         beep(chars(kZhong, 39) + kHangul), k5AHead + repeated("D6D0", 34));
    sent("non-GBK character at position 35 is cut away",
         beep(chars(QStringLiteral("a"), 34) + kHangul), k5AHead + QByteArray(34, 'a'));
    refused("non-GBK character at position 34", beep(chars(QStringLiteral("a"), 33) + kHangul),
            FrameError::DisplayTextNotGbk);
    refused("non-GBK character first", beep(kHangul), FrameError::DisplayTextNotGbk);
    refused("surrogate pair inside the cut", beep(QStringLiteral("a") + kEmoji), FrameError::DisplayTextNotGbk);
    // The pair takes units 34 and 35, so the cut keeps only its first half, which has no GBK form.
    refused("surrogate pair straddling the cut", beep(chars(QStringLiteral("a"), 33) + kEmoji),
            FrameError::DisplayTextNotGbk);
    sent("surrogate pair after the cut",
         beep(chars(QStringLiteral("a"), 34) + kEmoji), k5AHead + QByteArray(34, 'a'));

    // The automatic reply to a card read: 61 characters, the first 34 give 36 bytes.
    const QString reply = QStringLiteral("卡号:0067305985  2024-01-02 09:05") + QString(30, QLatin1Char(' '));
    // 31 characters of text and 3 of the 30 blanks make up the 34. Only the first two characters
    // take two bytes, so 36 bytes follow the 5-byte head.
    sent("automatic reply: 41 bytes", displayBeepFrame(1, kBeep, kDisplayDelay, reply),
         hex("5A 01 00 00 14 BFA8 BAC5") + QByteArray(":0067305985  2024-01-02 09:05   "));
}

void TestWireFrames::displaySpeak_data()
{
    addColumns();
    const QByteArray tail = kVoice + kCommandGuard;
    // Here the whole text is converted first and its bytes are then cut at 36: 28 bytes of text
    // leave room for 8 blanks. That keeps the length at 54 for short and long texts alike.
    sent("start values: 54 bytes", speak(kWelcome), k5BHead + kWelcomeGbk + blanks(8) + tail);
    sent("empty text", speak(QString()), k5BHead + blanks(36) + tail);
    sent("40 ASCII letters", speak(kLetters40), k5BHead + kLetters40.left(36).toLatin1() + tail);
    sent("20 Chinese characters", speak(chars(kZhong, 20)), k5BHead + repeated("D6D0", 18) + tail);
    sent("40 Chinese characters", speak(chars(kZhong, 40)), k5BHead + repeated("D6D0", 18) + tail);
    // The byte cut ignores character boundaries: 1 + 17 * 2 = 35, so only the lead byte D6 of the
    // 18th character still fits.
    sent("A and 20 Chinese characters: 18th cut in half", speak(QStringLiteral("A") + chars(kZhong, 20)),
         k5BHead + hex("41") + repeated("D6D0", 17) + hex("D6") + tail);
    sent("device 258, pattern 11, relay delay 256, delay 255",
         displaySpeakFrame(258, 11, 256, 255, paddedDisplayText(QString())),
         hex("5B 02 01 0B F0 00 01 FF 00 24 03") + blanks(36) + tail);
    refused("non-GBK character at position 40", speak(chars(kZhong, 39) + kHangul),
            FrameError::DisplayTextNotGbk);
    // The character would not be sent, yet it refuses the frame, because conversion covers the
    // full text. Cutting first, as 5A does, would make this row and its neighbours succeed.
    refused("non-GBK character far beyond the cut", speak(chars(QStringLiteral("a"), 100) + kHangul),
            FrameError::DisplayTextNotGbk);
    refused("surrogate pair beyond the cut", speak(chars(QStringLiteral("a"), 100) + kEmoji),
            FrameError::DisplayTextNotGbk);
    // Called without paddedDisplayText(): the builder adds blanks itself, so the size byte 24
    // stays true for a caller that passes bare text.
    sent("unpadded short text is filled up to 36 bytes",
         displaySpeakFrame(0, kBeep, kRelayDelay, kDisplayDelay, QStringLiteral("ab")),
         k5BHead + QByteArray("ab") + blanks(34) + tail);
}

void TestWireFrames::displayTts_data()
{
    addColumns();
    // The display field is cut at 34 bytes here, so 28 bytes of text leave 6 blanks. The total is
    // 11 + 34 + 33 + 4 = 82.
    sent("start values: 82 bytes", tts(kWelcome, kVolume, kWelcome),
         head5C(33) + kWelcomeGbk + blanks(6) + kTag10 + kWelcomeGbk + kCommandGuard);
    sent("A and 20 Chinese characters: 17th cut in half", tts(QStringLiteral("A") + chars(kZhong, 20), kVolume, QString()),
         head5C(5) + hex("41") + repeated("D6D0", 16) + hex("D6") + kTag10 + kCommandGuard);
    // The volume is limited to 0..16 before it is written as decimal text. A one-digit volume
    // makes the tag 4 bytes instead of 5, and the count byte follows it.
    sent("volume 25 is sent as 16", tts(QString(), 25, QString()),
         head5C(5) + blanks(34) + hex("5B 76 31 36 5D") + kCommandGuard);
    sent("volume 16", tts(QString(), 16, QString()), head5C(5) + blanks(34) + hex("5B 76 31 36 5D") + kCommandGuard);
    sent("volume 5", tts(QString(), 5, QString()), head5C(4) + blanks(34) + hex("5B 76 35 5D") + kCommandGuard);
    sent("volume 0", tts(QString(), 0, QString()), head5C(4) + blanks(34) + hex("5B 76 30 5D") + kCommandGuard);
    sent("negative volume is sent as 0", tts(QString(), -3, QString()),
         head5C(4) + blanks(34) + hex("5B 76 30 5D") + kCommandGuard);
    sent("empty TTS text: 54 bytes", tts(QString(), kVolume, QString()),
         head5C(5) + blanks(34) + kTag10 + kCommandGuard);
    sent("TTS text not padded", tts(QString(), kVolume, QStringLiteral("hi")),
         head5C(7) + blanks(34) + kTag10 + QByteArray("hi") + kCommandGuard);
    // The largest count: 5 + 125 * 2 = 255. One more character makes 257, which no longer fits one
    // byte; the builder then refuses the text and does not cut it as it does the display text.
    sent("125 Chinese TTS characters: 304 bytes", tts(QString(), kVolume, chars(kZhong, 125)),
         head5C(255) + blanks(34) + kTag10 + repeated("D6D0", 125) + kCommandGuard);
    refused("126 Chinese TTS characters", tts(QString(), kVolume, chars(kZhong, 126)), FrameError::TtsTextTooLong);
    refused("non-GBK display character at position 40", tts(chars(kZhong, 39) + kHangul, kVolume, QString()),
            FrameError::DisplayTextNotGbk);
    refused("non-GBK TTS character", tts(QString(), kVolume, QStringLiteral("ok") + kHangul),
            FrameError::TtsTextNotGbk);
    refused("TTS ending in half a surrogate pair", tts(QString(), kVolume, QStringLiteral("ok") + kEmoji.left(1)),
            FrameError::TtsTextNotGbk);
    // Both texts are unusable here, the second with 5 + 400 bytes. The order of the checks decides
    // which error the caller sees: display encoding, then TTS encoding, then TTS length.
    refused("display checked before TTS", tts(kHangul, kVolume, chars(kZhong, 200)),
            FrameError::DisplayTextNotGbk);
    refused("TTS encoding checked before its length", tts(QString(), kVolume, chars(kZhong, 200) + kHangul),
            FrameError::TtsTextNotGbk);
}

void TestWireFrames::relay_data()
{
    addColumns();
    // The relay code rows reuse the frame columns with a one-byte array. The high half is F for on
    // and E for off; the low half is the relay number, with 0 for all.
    sent("code on, all", QByteArray(1, char(relayCode(true, 0))), hex("F0"));
    sent("code on, relay 1", QByteArray(1, char(relayCode(true, 1))), hex("F1"));
    sent("code on, relay 8", QByteArray(1, char(relayCode(true, 8))), hex("F8"));
    sent("code off, all", QByteArray(1, char(relayCode(false, 0))), hex("E0"));
    sent("code off, relay 8", QByteArray(1, char(relayCode(false, 8))), hex("E8"));
    sent("relay 1 on, device 0, delay 200", relayFrame(0, relayCode(true, 1), 200), hex("78 00 00 F1 C8 00"));
    sent("all on, device 1, delay 200", relayFrame(1, relayCode(true, 0), 200), hex("78 01 00 F0 C8 00"));
    sent("relay 8 off, device 1, delay 65535", relayFrame(1, relayCode(false, 8), 65535), hex("78 01 00 E8 FF FF"));
    sent("delay 256", relayFrame(1, relayCode(true, 0), 256), hex("78 01 00 F0 00 01"));
    sent("device 65535, delay 0", relayFrame(65535, relayCode(false, 3), 0), hex("78 FF FF E3 00 00"));
}

void TestWireFrames::sector_data()
{
    addColumns();
    const QByteArray data48 = QByteArray::fromHex(QByteArray("00112233445566778899AABBCCDDEEFF").repeated(3));
    const QByteArray data64 = data48 + hex("0102030405060708090A0B0C0D0E0F10");
    const QByteArray data47 = data48.left(47);
    // Sixteen bytes, with the bytes of kKey both in the first six and in the last six.
    const QByteArray trailer = hex("5C3A96E1D07B BC593191 5C3A96E1D07B");

    // 3B
    sent("3B start values: 16 bytes", sectorReadFrame(0, QStringLiteral("00000000"), 0, 1, kKey),
         hex("3B 00 00 01 00000000 00 01") + kKey);
    sent("3B card number typed with blanks", sectorReadFrame(0, QStringLiteral("12 34 56 78"), 0, 1, kKey),
         hex("3B 00 00 01 12345678 00 01") + kKey);
    // An empty card number adds no bytes at all, so the sector moves from offset 8 to 4; a 5-byte
    // number moves it to 9.
    sent("3B empty card number: sector at offset 4", sectorReadFrame(0, QString(), 7, 1, kKey),
         hex("3B 00 00 01 07 01") + kKey);
    sent("3B blank card number", sectorReadFrame(0, QStringLiteral("  "), 7, 1, kKey),
         hex("3B 00 00 01 07 01") + kKey);
    sent("3B 5-byte card number moves the offsets", sectorReadFrame(258, QStringLiteral("11 22 33 44 55"), 3, 0, kKey),
         hex("3B 02 01 01 1122334455 03 00") + kKey);
    sent("3B sector 15, key B, lower-case card", sectorReadFrame(1, QStringLiteral("aabbccdd"), 15, 0, kKey),
         hex("3B 01 00 01 AABBCCDD 0F 00") + kKey);
    refused("3B 3-digit card number", sectorReadFrame(0, QStringLiteral("123"), 0, 1, kKey), FrameError::BadCardNumber);
    // Four digits are an even count, yet this is refused: blanks may stand between bytes but not
    // inside one.
    refused("3B split pair in card number", sectorReadFrame(0, QStringLiteral("1 2 34"), 0, 1, kKey),
            FrameError::BadCardNumber);
    refused("3B non-hex card number", sectorReadFrame(0, QStringLiteral("1234567G"), 0, 1, kKey),
            FrameError::BadCardNumber);

    // 3D
    sent("3D 48 data bytes: 68 bytes", sectorWriteFrame(0, QStringLiteral("00000000"), 0, 1, kKey, data48),
         hex("3D 00 00 01 00000000 00 01") + kKey + data48 + kCommandGuard);
    sent("3D 64 data bytes all sent: 84 bytes", sectorWriteFrame(0, QStringLiteral("12345678"), 2, 0, kKey, data64),
         hex("3D 00 00 01 12345678 02 00") + kKey + data64 + kCommandGuard);
    // The builder does not check the data length: 47 bytes simply give a frame of 16 + 47 + 4 =
    // 67.
    sent("3D 47 data bytes as given (the handler refuses them)",
         sectorWriteFrame(0, QStringLiteral("12345678"), 2, 0, kKey, data47),
         hex("3D 00 00 01 12345678 02 00") + kKey + data47 + kCommandGuard);
    sent("3D empty card number", sectorWriteFrame(0, QString(), 9, 1, kKey, data48),
         hex("3D 00 00 01 09 01") + kKey + data48 + kCommandGuard);
    refused("3D 3-digit card number", sectorWriteFrame(0, QStringLiteral("123"), 0, 1, kKey, data48),
            FrameError::BadCardNumber);

    // 3A: the authentication byte is the key type index plus the mode index.
    const auto keyChange = [&](quint8 keyTypeIndex, quint8 modeIndex) {
        return keyChangeFrame(0, QStringLiteral("00000000"), 1, quint8(keyTypeIndex + modeIndex), kKey, trailer);
    };
    const QByteArray head3A = hex("3A 00 00 01 00000000 01");
    sent("3A key A, mode 2: 03, 36 bytes", keyChange(1, 2), head3A + hex("03") + kKey + trailer + kCommandGuard);
    sent("3A key B, mode 0: 00", keyChange(0, 0), head3A + hex("00") + kKey + trailer + kCommandGuard);
    sent("3A key B, mode 1: 01", keyChange(0, 1), head3A + hex("01") + kKey + trailer + kCommandGuard);
    sent("3A key A, mode 0: 01", keyChange(1, 0), head3A + hex("01") + kKey + trailer + kCommandGuard);
    sent("3A key B, mode 2: 02", keyChange(0, 2), head3A + hex("02") + kKey + trailer + kCommandGuard);
    sent("3A key A, mode 1: 02", keyChange(1, 1), head3A + hex("02") + kKey + trailer + kCommandGuard);
    sent("3A 5-byte card number, device 258",
         keyChangeFrame(258, QStringLiteral("01 02 03 04 05"), 4, 1, kKey, trailer),
         hex("3A 02 01 01 0102030405 04 01") + kKey + trailer + kCommandGuard);
    refused("3A 3-digit card number", keyChangeFrame(0, QStringLiteral("123"), 1, 1, kKey, trailer),
            FrameError::BadCardNumber);
}

void TestWireFrames::activeRead_data()
{
    addColumns();
    // With 00 in the fourth byte neither sector nor key is sent, and the guard follows at once.
    // activeReadFrame() takes no device number, and its device bytes are 00 00.
    sent("4B No, device 258: 8 bytes", cardNumberOnlyFrame(258), hex("4B 02 01 00") + kCommandGuard);
    sent("4B No, device 0", cardNumberOnlyFrame(0), hex("4B 00 00 00") + kCommandGuard);
    // Bit 7 of the sector byte marks key B: 80 | 05 = 85. In 3B the key type has a byte of its
    // own, where key B is 0.
    sent("4B Yes, sector 5, key B: 15 bytes", activeReadFrame(5, true, kKey),
         hex("4B 00 00 01 85") + kKey + kCommandGuard);
    sent("4B Yes, sector 5, key A", activeReadFrame(5, false, kKey), hex("4B 00 00 01 05") + kKey + kCommandGuard);
    sent("4B Yes, sector 15, key B", activeReadFrame(15, true, kKey), hex("4B 00 00 01 8F") + kKey + kCommandGuard);
    sent("4B Yes, sector 0, key A", activeReadFrame(0, false, kKey), hex("4B 00 00 01 00") + kKey + kCommandGuard);
}

void TestWireFrames::lengths()
{
    // The documented frame lengths, independent of the hex above.
    QCOMPARE(beep(kWelcome).frame.size(), 53);
    QCOMPARE(beep(QString()).frame.size(), 39);
    QCOMPARE(beep(chars(kZhong, 20)).frame.size(), 59);
    QCOMPARE(beep(chars(kZhong, 40)).frame.size(), 73);
    for (const QString &text : { QString(), kWelcome, kLetters40, chars(kZhong, 40),
                                 QStringLiteral("A") + chars(kZhong, 20) }) {
        // 5B and 5C reach 54 by different sums: 11 + 36 + 3 + 4 here, and 11 + 34 + 5 + 4 below,
        // where the 5 is the bare volume tag.
        QCOMPARE(speak(text).frame.size(), 54);
        QCOMPARE(tts(text, kVolume, QString()).frame.size(), 54);
    }
    QCOMPARE(tts(kWelcome, kVolume, kWelcome).frame.size(), 82);
    QCOMPARE(tts(QString(), kVolume, chars(kZhong, 125)).frame.size(), 304);
    QCOMPARE(sectorReadFrame(0, QStringLiteral("00000000"), 0, 1, kKey).frame.size(), 16);
    // With a 4-byte card number the key ends at byte 16; data and guard follow, so 16 + 48 + 4 =
    // 68. Zero bytes will do as data because only the length is compared.
    QCOMPARE(sectorWriteFrame(0, QStringLiteral("00000000"), 0, 1, kKey, QByteArray(48, '\0')).frame.size(), 68);
    QCOMPARE(sectorWriteFrame(0, QStringLiteral("00000000"), 0, 1, kKey, QByteArray(64, '\0')).frame.size(), 84);
    QCOMPARE(keyChangeFrame(0, QStringLiteral("00000000"), 0, 1, kKey, QByteArray(16, '\0')).frame.size(), 36);
    QCOMPARE(cardNumberOnlyFrame(258).size(), 8);
    QCOMPARE(activeReadFrame(5, true, kKey).size(), 15);
}

// The class with Q_OBJECT sits in this source file, so its moc output must be included below. The
// tests run without an application object, so code under test must not need one.
QTEST_APPLESS_MAIN(TestWireFrames)
#include "tst_protocol_frames.moc"
