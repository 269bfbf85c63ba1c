// Whatever the operator types: the target and device number fields, the hex
// input fields, a device table row sent back as F9, and the texts of the
// display and speech commands. Every input goes through all of them.
//
// Input: one control byte, then the text.
//   control bit 0     the text is UTF-16 (little-endian pairs, so lone
//                     surrogates and any BMP character are reachable); else UTF-8
//   control bits 1-7  the window's other values (beep pattern, delays, volume)
//
// Each parser is checked against a plain restatement of its rule, and every
// frame against the sizes and fixed bytes of its kind; a violation aborts.
#include "reference.h"
#include "roundtrip.h"
#include "protocol/outputs.h"
#include "protocol/sectors.h"
#include "protocol/devicerecord.h"
#include "protocol/parse.h"
#include "protocol/format.h"
#include "protocol/wire.h"

#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

const QByteArray kKey = QByteArray::fromHex("5C3A96E1D07B");
const QByteArray kTrailer = QByteArray::fromHex("5C3A96E1D07BBC5931915C3A96E1D07B");

[[noreturn]] void fail(const char *what, const QString &text)
{
    std::fprintf(stderr, "invariant broken: %s\ntext (UTF-16): %s\n", what,
                 QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2).toHex(' ').constData());
    std::abort();
}

#define EXPECT(cond) \
    do { \
        if (!(cond)) \
            fail(#cond, text); \
    } while (0)

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString trimAscii(const QString &text)
{
    int from = 0, to = text.size();
    while (from < to && isAsciiSpace(text.at(from)))
        ++from;
    while (to > from && isAsciiSpace(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}


// The decimal rule restated: an optional sign and ASCII digits, ASCII white
// space around; the value must fit 64 bits.
std::optional<qint64> referenceDecimal(const QString &text)
{
    const QString t = trimAscii(text);
    int i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        ++i;
    if (i == t.size())
        return std::nullopt;
    for (int j = i; j < t.size(); ++j)
        if (!isAsciiDigit(t.at(j)))
            return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLatin1().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

// The hex input rule restated: white-space-separated tokens, each an even
// number of hex digits.
std::optional<QByteArray> referenceHex(const QString &text)
{
    QByteArray out;
    QString token;
    auto flush = [&]() -> bool {
        if (token.size() % 2)
            return false;
        for (QChar c : token)
            if (hexDigitValue(c) < 0)
                return false;
        out += QByteArray::fromHex(token.toLatin1());
        token.clear();
        return true;
    };
    for (QChar c : text) {
        if (isAsciiSpace(c)) {
            if (!flush())
                return std::nullopt;
        } else {
            token += c;
        }
    }
    if (!flush())
        return std::nullopt;
    return out;
}

// Every frame the window builds decodes as its own kind and encodes back to
// the same bytes.
void checkDecodes(const QByteArray &frame, const QString &text)
{
    const DecodedFrame d = decodeFrame(frame);
    if (!d.ok())
        fail(qPrintable(QStringLiteral("a frame the window builds does not decode: ") + faultText(d)), text);
    const QString difference = roundTripDifference(frame);
    if (!difference.isEmpty())
        fail(qPrintable(difference), text);
}

void checkDecimalAndTarget(const QString &text)
{
    const std::optional<qint64> value = parseDecimal(text);
    EXPECT(value == referenceDecimal(text));
    if (value)
        EXPECT(parseDecimal(QString::number(*value)) == value);

    const std::optional<quint16> devNo = parseDeviceNumber(text);
    EXPECT(devNo.has_value() == (value && *value >= 0 && *value <= 65535));
    if (devNo) {
        EXPECT(qint64(*devNo) == *value);
        const QByteArray wire = deviceNumberBytes(*devNo);
        EXPECT(wire.size() == 2 && quint8(wire.at(0)) == *devNo % 256 && quint8(wire.at(1)) == *devNo / 256);
    }

    const std::optional<Destination> target = parseTarget(text);
    const QStringList pieces = text.split(QLatin1Char(':'));
    EXPECT(target.has_value() == (pieces.size() >= 2 && parseDecimal(pieces.at(1)).has_value()));
    if (target) {
        EXPECT(target->address == pieces.at(0));
        EXPECT(target->port == *parseDecimal(pieces.at(1)));
        // What the listener writes into the target field parses back to itself.
        EXPECT(parseTarget(target->text()) == target);
        const QByteArray frame = text.toUtf8().left(64);
        EXPECT(sendLogLine(*target, frame) == refEndpointLine("SendTo： ", *target, frame));
        EXPECT(receiveLogLine(*target, frame) == refEndpointLine("FromIP：", *target, frame));
    }

    for (const quint32 max : {255u, 65535u}) {
        const std::optional<quint32> whole = parseWholeNumber(text, max);
        bool digitsOnly = !text.isEmpty();
        for (QChar c : text)
            digitsOnly = digitsOnly && isAsciiDigit(c);
        if (whole)
            EXPECT(digitsOnly && *whole <= max && parseDecimal(text) == qint64(*whole));
        else
            EXPECT(!digitsOnly || !parseDecimal(text) || *parseDecimal(text) > qint64(max));
    }
}

void checkHex(const QString &text, const QByteArray &raw)
{
    const std::optional<QByteArray> bytes = parseHexInput(text);
    EXPECT(bytes == referenceHex(text));
    if (bytes)
        EXPECT(parseHexInput(hexDump(*bytes)) == bytes);
    // Whatever the application dumps is valid hex input for the same bytes.
    const QString dump = hexDump(raw);
    EXPECT(dump == refHexDump(raw));
    EXPECT(parseHexInput(dump) == raw);
    EXPECT(parseHexInput(dump.toLower().trimmed()) == raw);
}

// The F2 that a reader with the values of an F9 would send: the inverse layout.
QByteArray deviceInfoFromF9(const QByteArray &f9)
{
    QByteArray r(39, '\0');
    r[0] = char(0xF2);
    r.replace(1, 4, f9.mid(1, 4));
    r.replace(5, 4, f9.mid(5, 4));
    r.replace(9, 2, f9.mid(31, 2));
    r.replace(11, 2, f9.mid(29, 2));
    r.replace(13, 4, f9.mid(19, 4));
    r.replace(17, 6, f9.mid(23, 6));
    r.replace(23, 4, f9.mid(9, 4));
    r.replace(27, 6, f9.mid(13, 6));
    const quint8 flags = quint8(f9.at(37));
    // Characters 0..4 are bits 7..3, 5 is bit 0, 6 bit 2, 7 bit 1 of the F9 flags;
    // in the F2 characters 0..5 are bits 5..0 of byte 34, 6 and 7 bits 1, 0 of byte 33.
    const quint8 high = quint8(((flags >> 3) & 0x1F) << 1 | (flags & 0x01));
    const quint8 low = quint8(((flags >> 2) & 0x01) << 1 | ((flags >> 1) & 0x01));
    r[33] = char(low);
    r[34] = char(high);
    r.replace(35, 4, f9.mid(33, 4));
    return r;
}

void checkNetParams(const QString &text)
{
    static const QStringList kMessages = {
        QStringLiteral("设备IP地址输入错误！"), QStringLiteral("设备子网掩码输入错误！"),
        QStringLiteral("设备远程服务器IP输入错误！"), QStringLiteral("设备远程服务器MAC输入错误！"),
        QStringLiteral("设备网关IP输入错误！"), QStringLiteral("设备网关MAC输入错误！"),
        QStringLiteral("设备机号输入错误！"), QStringLiteral("设备端口输入错误！"),
        QStringLiteral("设备出厂序号输入错误！"), QStringLiteral("参数标识输入错误")};

    // The row as the device table holds it (a record is the 14 cells joined
    // by commas), and the same row with missing cells left empty.
    const QStringList row = text.split(QLatin1Char(','));
    const NetParamsResult built = netParamsFrame(DeviceRecord::fromFields(row));
    if (!built.error.isEmpty()) {
        EXPECT(built.frame.isEmpty());
        EXPECT(kMessages.contains(built.error));
        return;
    }
    const QByteArray &f = built.frame;
    EXPECT(f.size() == 42);
    EXPECT(quint8(f.at(0)) == 0xF9);
    EXPECT(f.endsWith(kCommandGuard));
    checkDecodes(f, text);
    EXPECT(quint8(f.at(37)) == packFlags(row.value(8)));
    // The table row a reader with these values would produce sends the same F9.
    const std::optional<DeviceRecord> record = deviceRecordOf(deviceInfoFromF9(f));
    EXPECT(record.has_value());
    const NetParamsResult again = netParamsFrame(*record);
    EXPECT(again.error.isEmpty() && again.frame == f);
}

void checkGbk(const QString &text)
{
    const std::optional<QByteArray> encoded = encodeGbk(text);
    bool surrogate = false;
    for (QChar c : text)
        surrogate = surrogate || c.isSurrogate();
    if (surrogate)
        EXPECT(!encoded);
    if (encoded) {
        // Decoding what we sent and encoding it again gives the same bytes.
        EXPECT(encodeGbk(decodeGbk(*encoded)) == encoded);
    }
}

void checkDisplayFrames(const QString &text, quint8 control)
{
    const quint16 devNo = quint16(control * 257);
    const quint8 beep = control % 12;
    const quint8 delay = quint8(control ^ 0x5A);
    const quint16 relayDelay = quint16(control * 131);
    const int volume = int(control) - 100;

    for (const QString &shown : {text, paddedDisplayText(text)}) {
        const FrameResult beepFrame = displayBeepFrame(devNo, beep, delay, shown);
        const std::optional<QByteArray> head = encodeGbk(shown.left(34));
        EXPECT(beepFrame.ok() == head.has_value());
        if (beepFrame.ok()) {
            EXPECT(beepFrame.frame.size() == 5 + head->size());
            EXPECT(beepFrame.frame.left(5) == QByteArray(1, char(0x5A)) + deviceNumberBytes(devNo)
                                                  + char(beep) + char(delay));
            // The window pads its text, and the automatic reply's is longer:
            // it never sends fewer than 34 characters, and so never a 5A too
            // short for its kind. A shorter text may make one.
            if (beepFrame.frame.size() >= kindInfo(Kind::DisplayBeep)->shortest) {
                checkDecodes(beepFrame.frame, text);
            } else {
                EXPECT(shown.size() < kDisplayBeepChars);
                EXPECT(decodeFrame(beepFrame.frame).fault == FrameFault::TooShort);
            }
        } else {
            EXPECT(beepFrame.frame.isEmpty() && beepFrame.error == FrameError::DisplayTextNotGbk);
        }

        const FrameResult speak = displaySpeakFrame(devNo, beep, relayDelay, delay, shown);
        EXPECT(speak.ok() == encodeGbk(shown).has_value());
        if (speak.ok()) {
            EXPECT(speak.frame.size() == 54);
            EXPECT(quint8(speak.frame.at(0)) == 0x5B && quint8(speak.frame.at(9)) == 36);
            EXPECT(speak.frame.endsWith(kCommandGuard));
            checkDecodes(speak.frame, text);
        }

        const FrameResult tts = displayTtsFrame(devNo, beep, relayDelay, delay, volume, shown, text);
        if (tts.ok()) {
            EXPECT(quint8(tts.frame.at(0)) == 0x5C && quint8(tts.frame.at(9)) == 34);
            EXPECT(tts.frame.size() == 49 + quint8(tts.frame.at(10)));
            EXPECT(tts.frame.endsWith(kCommandGuard));
            EXPECT(tts.frame.mid(45, 2) == "[v");
            checkDecodes(tts.frame, text);
        } else {
            EXPECT(tts.frame.isEmpty());
            EXPECT(tts.error != FrameError::TtsTextTooLong || encodeGbk(text).has_value());
        }
    }
}

void checkSectorFrames(const QString &text, const QByteArray &raw, quint8 control)
{
    const quint16 devNo = quint16(control * 3);
    const quint8 sector = control % 16;
    const quint8 auth = control % 4;
    const std::optional<QByteArray> card = parseHexInput(text);
    const int n = card ? card->size() : 0;
    const QByteArray data = raw.left(64).leftJustified(48, '\0');

    const FrameResult read = sectorReadFrame(devNo, text, sector, auth, kKey);
    const FrameResult write = sectorWriteFrame(devNo, text, sector, auth, kKey, data);
    const FrameResult change = keyChangeFrame(devNo, text, sector, auth, kKey, kTrailer);
    for (const FrameResult *r : {&read, &write, &change}) {
        EXPECT(r->ok() == card.has_value());
        if (!r->ok()) {
            EXPECT(r->error == FrameError::BadCardNumber && r->frame.isEmpty());
            continue;
        }
        EXPECT(r->frame.mid(1, 3) == deviceNumberBytes(devNo) + '\x01');
        EXPECT(r->frame.mid(4, n) == *card);
        EXPECT(quint8(r->frame.at(4 + n)) == sector && quint8(r->frame.at(5 + n)) == auth);
        EXPECT(r->frame.mid(6 + n, 6) == kKey);
        checkDecodes(r->frame, text);
    }
    if (card) {
        EXPECT(read.frame.size() == 12 + n && quint8(read.frame.at(0)) == 0x3B);
        EXPECT(write.frame.size() == 16 + n + data.size() && quint8(write.frame.at(0)) == 0x3D);
        EXPECT(change.frame.size() == 32 + n && quint8(change.frame.at(0)) == 0x3A);
        EXPECT(write.frame.endsWith(kCommandGuard) && change.frame.endsWith(kCommandGuard));
    }

    EXPECT(cardNumberOnlyFrame(devNo).size() == 8);
    const QByteArray active = activeReadFrame(sector, control & 1, kKey);
    EXPECT(active.size() == 15 && quint8(active.at(4)) == (control & 1 ? sector + 0x80 : sector));
    EXPECT(relayFrame(devNo, relayCode(control & 1, control), quint16(control)).size() == 6);
    for (const QByteArray &frame : {cardNumberOnlyFrame(devNo), active,
                                    relayFrame(devNo, relayCode(control & 1, control), quint16(control))})
        checkDecodes(frame, text);

    const QByteArray ack = ackFrame(raw);
    if (raw.size() < kReportHeaderSize) {
        EXPECT(ack.isEmpty());
    } else {
        EXPECT(ack.size() == 9 && quint8(ack.at(0)) == 0x69 && ack.mid(1) == raw.mid(1, 8));
        checkDecodes(ack, text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const quint8 control = data[0];
    const QByteArray raw(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QString text;
    if (control & 1) {
        text.resize(raw.size() / 2);
        for (int i = 0; i < text.size(); ++i)
            text[i] = QChar(ushort(quint8(raw.at(2 * i)) | (quint8(raw.at(2 * i + 1)) << 8)));
    } else {
        text = QString::fromUtf8(raw);
    }

    checkDecimalAndTarget(text);
    checkHex(text, raw);
    checkNetParams(text);
    checkGbk(text);
    checkDisplayFrames(text, control);
    checkSectorFrames(text, raw, control);
    return 0;
}
