#include "protocol/frames.h"

#include "protocol/kinds.h"
#include "protocol/parse.h"
#include "protocol/wire.h"

#include <cstring>
#include <algorithm>

namespace {

constexpr int kBeepTextChars = 34;     // 5A: characters of the display text
constexpr int kSpeakTextBytes = 36;    // 5B: bytes of the display field
constexpr int kTtsDisplayBytes = 34;   // 5C: bytes of the display field
constexpr int kMaxTtsBytes = 255;      // 5C: the TTS byte count is one byte
constexpr int kMaxVolume = 16;
constexpr quint8 kAllRelaysOn = 0xF0;  // the relay code of 5B and 5C
const QByteArray kVoiceCodes = QByteArray::fromHex("372935"); // 55 刷卡, 41 成功, 53 谢谢

FrameResult refused(FrameError error)
{
    FrameResult r;
    r.error = error;
    return r;
}

FrameResult accepted(const QByteArray &frame)
{
    FrameResult r;
    r.frame = finished(frame);
    return r;
}

// Kind, device number.
QByteArray frameHead(quint8 kind, quint16 deviceNo)
{
    QByteArray f;
    f.append(char(kind));
    f.append(deviceNumberBytes(deviceNo));
    return f;
}

// The GBK display field of 5B and 5C: the whole text must encode; its first
// `width` bytes are the field. A text shorter than that once encoded (never one
// that paddedDisplayText() made) is filled up with blanks, so that the field
// always agrees with the display byte count.
std::optional<QByteArray> displayField(const QString &displayText, int width)
{
    const auto encoded = encodeGbk(displayText);
    if (!encoded)
        return std::nullopt;
    QByteArray field = encoded->left(width);
    if (field.size() < width)
        field.append(QByteArray(width - field.size(), ' '));
    return field;
}

// The eleven head bytes that 5B and 5C share.
QByteArray relayTextHead(quint8 kind, quint16 deviceNo, quint8 beepPattern, quint16 relayDelay,
                         quint8 displayDelay, quint8 displayBytes, quint8 lastCount)
{
    QByteArray f = frameHead(kind, deviceNo);
    f.append(char(beepPattern));
    f.append(char(kAllRelaysOn));
    f.append(uint16Bytes(relayDelay));
    f.append(char(displayDelay));
    f.append('\0');
    f.append(char(displayBytes));
    f.append(char(lastCount));
    return f;
}

// 3B, 3D and 3A: kind, device number, 0x01, card number, sector,
// authentication, key, then the payload (sector data or new trailer).
// BadCardNumber when the card number text is malformed.
FrameResult sectorFrame(quint8 kind, quint16 deviceNo, const QString &cardNo, quint8 sector,
                        quint8 auth, const QByteArray &key, const QByteArray &payload)
{
    const auto card = parseHexInput(cardNo);
    if (!card)
        return refused(FrameError::BadCardNumber);
    QByteArray f = frameHead(kind, deviceNo);
    f.append('\x01');
    f.append(*card);
    f.append(char(sector));
    f.append(char(auth));
    f.append(key);
    f.append(payload);
    return accepted(f);
}

} // namespace

QByteArray finished(QByteArray frame)
{
    if (!frame.isEmpty() && isGuarded(quint8(frame.at(0))))
        frame.append(kCommandGuard);
    return frame;
}

QByteArray searchFrame()
{
    return QByteArray(1, char(Kind::Search));
}

QByteArray ackFrame(const QByteArray &report)
{
    if (report.size() < kReportHeaderSize)
        return QByteArray();
    // One allocation: every report that is acknowledged passes here.
    QByteArray f(kReportHeaderSize, Qt::Uninitialized);
    f[0] = char(Kind::Ack);
    std::memcpy(f.data() + 1, report.constData() + 1, kReportHeaderSize - 1);
    return f;
}

QString paddedDisplayText(const QString &text)
{
    return text + QString(36, QLatin1Char(' '));
}

FrameResult displayBeepFrame(quint16 deviceNo, quint8 beepPattern, quint8 displayDelay,
                             const QString &displayText)
{
    // Characters are counted in UTF-16 units. Every character that GBK can
    // encode is one unit, and a character outside the BMP (two units) has no
    // GBK form at all, so the cut never changes which texts are sent: a
    // surrogate pair that straddles the cut is refused like one inside it.
    const auto text = encodeGbk(displayText.left(kBeepTextChars));
    if (!text)
        return refused(FrameError::DisplayTextNotGbk);

    QByteArray f = frameHead(Kind::DisplayBeep, deviceNo);
    f.append(char(beepPattern));
    f.append(char(displayDelay));
    f.append(*text);
    return accepted(f);
}

FrameResult displaySpeakFrame(quint16 deviceNo, quint8 beepPattern, quint16 relayDelay,
                              quint8 displayDelay, const QString &displayText)
{
    const auto display = displayField(displayText, kSpeakTextBytes);
    if (!display)
        return refused(FrameError::DisplayTextNotGbk);

    QByteArray f = relayTextHead(Kind::DisplaySpeak, deviceNo, beepPattern, relayDelay, displayDelay,
                                 kSpeakTextBytes, quint8(kVoiceCodes.size()));
    f.append(*display);
    f.append(kVoiceCodes);
    return accepted(f);
}

FrameResult displayTtsFrame(quint16 deviceNo, quint8 beepPattern, quint16 relayDelay,
                            quint8 displayDelay, int volume, const QString &displayText,
                            const QString &ttsText)
{
    const auto display = displayField(displayText, kTtsDisplayBytes);
    if (!display)
        return refused(FrameError::DisplayTextNotGbk);

    const int sentVolume = std::clamp(volume, 0, kMaxVolume);
    const QString tagged = QStringLiteral("[v") + QString::number(sentVolume) + QLatin1Char(']') + ttsText;
    const auto tts = encodeGbk(tagged);
    if (!tts)
        return refused(FrameError::TtsTextNotGbk);
    if (tts->size() > kMaxTtsBytes)
        return refused(FrameError::TtsTextTooLong);

    QByteArray f = relayTextHead(Kind::DisplayTts, deviceNo, beepPattern, relayDelay, displayDelay,
                                 kTtsDisplayBytes, quint8(tts->size()));
    f.append(*display);
    f.append(*tts);
    return accepted(f);
}

quint8 relayCode(bool on, int relayNumber)
{
    return quint8((on ? 0xF0 : 0xE0) | (relayNumber & 0x0F));
}

QByteArray relayFrame(quint16 deviceNo, quint8 relayCode, quint16 relayDelay)
{
    QByteArray f = frameHead(Kind::Relay, deviceNo);
    f.append(char(relayCode));
    f.append(uint16Bytes(relayDelay));
    return f;
}

FrameResult sectorReadFrame(quint16 deviceNo, const QString &cardNo, quint8 sector, quint8 auth,
                            const QByteArray &key)
{
    return sectorFrame(Kind::SectorRead, deviceNo, cardNo, sector, auth, key, QByteArray());
}

FrameResult sectorWriteFrame(quint16 deviceNo, const QString &cardNo, quint8 sector, quint8 auth,
                             const QByteArray &key, const QByteArray &sectorData)
{
    return sectorFrame(Kind::SectorWrite, deviceNo, cardNo, sector, auth, key, sectorData);
}

FrameResult keyChangeFrame(quint16 deviceNo, const QString &cardNo, quint8 sector, quint8 auth,
                           const QByteArray &key, const QByteArray &newTrailer)
{
    return sectorFrame(Kind::KeyChange, deviceNo, cardNo, sector, auth, key, newTrailer);
}

QByteArray cardNumberOnlyFrame(quint16 deviceNo)
{
    QByteArray f = frameHead(Kind::ActiveRead, deviceNo);
    f.append('\0');
    return finished(f);
}

QByteArray activeReadFrame(quint8 sector, bool keyB, const QByteArray &key)
{
    QByteArray f = frameHead(Kind::ActiveRead, 0);
    f.append('\x01');
    f.append(char(keyB ? sector + 0x80 : sector));
    f.append(key);
    return finished(f);
}
