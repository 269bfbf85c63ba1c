// The output commands. Numbers little-endian; texts GBK, no terminator.
//
//  5A:  0     1..2    3      4        5 .. end
//      kind  dev no  beep   display  display text: 34 characters, so at
//                           delay    least 39 bytes (at most 73)
//  5B, 5C:
//       0     1..2    3      4       5..6    7        8      9   10   11 .. 11+t-1  11+t .. 11+t+v-1  then
//      kind  dev no  beep   relay   relay   display  spare  t   v    display text  5B voice codes    guard
//                           code    delay   delay    (00)             (t bytes)     5C speech "[vN]…"
//      the frame is exactly 11 + t + v + 4 bytes, as its counts say; 5B from the
//      window is 54, 5C 49 + v.
//  78:  0     1..2    3      4..5
//      kind  dev no  relay  relay delay                          exactly 6 bytes
//            code: F0 + relay switches on, E0 + relay off; relay 0: all of them
#include "protocol/outputs.h"


#include "protocol/bytereader.h"
#include "protocol/bytewriter.h"
#include "protocol/wire.h"

#include <algorithm>

namespace {

constexpr int kRelayTextHead = 11;
constexpr int kTextCount = 9;      // 5B, 5C: the display text's bytes
constexpr int kSecondCount = 10;   // 5B: the voice codes; 5C: the speech's bytes
constexpr int kRelaySize = 6;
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
    r.frame = frame;
    return r;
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

QByteArray encodeRelayText(quint8 kind, const DisplayRelayCommand &c, const QByteArray &second)
{
    ByteWriter w(kind, kRelayTextHead + c.text.size() + second.size() + kCommandGuard.size());
    w.u16le(c.deviceNo).u8(c.beepPattern).u8(c.relayCode).u16le(c.relayDelay).u8(c.displayDelay).u8(c.spare);
    w.u8(quint8(c.text.size())).u8(quint8(second.size()));
    w.bytes(c.text).bytes(second);
    return finished(w.take());
}

// The head and both counted fields of 5B or 5C; the second field in *second.
std::optional<DisplayRelayCommand> decodeRelayText(quint8 kind, const QByteArray &frame, QByteArray *second,
                                                   FrameFault *fault)
{
    if (!isWhole(frame, kind, fault))
        return std::nullopt;
    if (frame.size() != neededDisplayRelay(frame))
        return faulted<DisplayRelayCommand>(fault, FrameFault::WrongLength);
    const std::optional<QByteArray> body = guardedBody(frame, fault);
    if (!body)
        return std::nullopt;
    ByteReader r = ByteReader::afterKind(*body);
    DisplayRelayCommand c;
    c.deviceNo = r.u16le();
    c.beepPattern = r.u8();
    c.relayCode = r.u8();
    c.relayDelay = r.u16le();
    c.displayDelay = r.u8();
    c.spare = r.u8();
    const int textBytes = r.u8();
    const int secondBytes = r.u8();
    c.text = r.bytes(textBytes);
    *second = r.bytes(secondBytes);
    return readValue(r, std::move(c), fault);
}

} // namespace

int neededDisplayRelay(const QByteArray &frame)
{
    // The two counts choose the length before anything else is read.
    ByteReader r(frame);
    const int counted = r.u8(kTextCount) + r.u8(kSecondCount);
    return kRelayTextHead + (r.ok() ? counted : 0) + kCommandGuard.size();
}

// ------------------------------------------------------------------ 5A

QByteArray encode(const DisplayBeepCommand &c)
{
    ByteWriter w(Kind::DisplayBeep, kDisplayBeepHeadSize + c.text.size());
    writeDisplayBeepHead(w, c.deviceNo, c.beepPattern, c.displayDelay).bytes(c.text);
    return w.take();
}

std::optional<DisplayBeepView> viewDisplayBeep(const char *data, int size, FrameFault *fault)
{
    if (!isWhole(data, size, Kind::DisplayBeep, fault))
        return std::nullopt;
    ByteReader r(data, size);
    r.skip(1);
    DisplayBeepView v;
    v.deviceNo = r.u16le();
    v.beepPattern = r.u8();
    v.displayDelay = r.u8();
    v.text = r.here();
    v.textSize = r.remaining();
    return readValue(r, v, fault);
}

std::optional<DisplayBeepCommand> decodeDisplayBeep(const QByteArray &frame, FrameFault *fault)
{
    const std::optional<DisplayBeepView> v = viewDisplayBeep(frame.constData(), frame.size(), fault);
    if (!v)
        return std::nullopt;
    return DisplayBeepCommand{v->deviceNo, v->beepPattern, v->displayDelay, QByteArray(v->text, v->textSize)};
}

// ------------------------------------------------------------- 5B, 5C

QByteArray encode(const DisplaySpeakCommand &c)
{
    return encodeRelayText(Kind::DisplaySpeak, c, c.voiceCodes);
}

QByteArray encode(const DisplayTtsCommand &c)
{
    return encodeRelayText(Kind::DisplayTts, c, c.speech);
}

namespace {

// 5B and 5C share their head; each keeps its second text in a field of its own.
template<typename Command>
std::optional<Command> decodeWithSecondText(quint8 kind, QByteArray Command::*second, const QByteArray &frame,
                                            FrameFault *fault)
{
    QByteArray text;
    const auto head = decodeRelayText(kind, frame, &text, fault);
    if (!head)
        return std::nullopt;
    Command c;
    static_cast<DisplayRelayCommand &>(c) = *head;
    c.*second = text;
    return c;
}

} // namespace

std::optional<DisplaySpeakCommand> decodeDisplaySpeak(const QByteArray &frame, FrameFault *fault)
{
    return decodeWithSecondText(Kind::DisplaySpeak, &DisplaySpeakCommand::voiceCodes, frame, fault);
}

std::optional<DisplayTtsCommand> decodeDisplayTts(const QByteArray &frame, FrameFault *fault)
{
    return decodeWithSecondText(Kind::DisplayTts, &DisplayTtsCommand::speech, frame, fault);
}

Speech readSpeech(const QByteArray &speech)
{
    Speech out;
    out.text = decodeGbk(speech);
    if (out.text.startsWith(QLatin1String("[v"))) {
        const int close = out.text.indexOf(QLatin1Char(']'));
        bool ok = false;
        const int volume = close > 2 ? out.text.mid(2, close - 2).toInt(&ok) : 0;
        if (ok) {
            out.volume = volume;
            out.text = out.text.mid(close + 1);
        }
    }
    return out;
}

// ------------------------------------------------------------------ 78

QByteArray encode(const RelayCommand &c)
{
    ByteWriter w(Kind::Relay, kRelaySize);
    w.u16le(c.deviceNo).u8(c.code).u16le(c.delay);
    return w.take();
}

std::optional<RelayCommand> decodeRelay(const QByteArray &frame, FrameFault *fault)
{
    if (!isWhole(frame, Kind::Relay, fault))
        return std::nullopt;
    if (frame.size() != kRelaySize)
        return faulted<RelayCommand>(fault, FrameFault::WrongLength);
    ByteReader r = ByteReader::afterKind(frame);
    RelayCommand c;
    c.deviceNo = r.u16le();
    c.code = r.u8();
    c.delay = r.u16le();
    return readValue(r, c, fault);
}

// ------------------------------------------------- the window's builders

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
    const auto text = encodeGbk(displayText.left(kDisplayBeepChars));
    if (!text)
        return refused(FrameError::DisplayTextNotGbk);
    return accepted(encode(DisplayBeepCommand{deviceNo, beepPattern, displayDelay, *text}));
}

FrameResult displaySpeakFrame(quint16 deviceNo, quint8 beepPattern, quint16 relayDelay,
                              quint8 displayDelay, const QString &displayText)
{
    const auto display = displayField(displayText, kDisplayFieldBytes);
    if (!display)
        return refused(FrameError::DisplayTextNotGbk);
    DisplaySpeakCommand c;
    c.deviceNo = deviceNo;
    c.beepPattern = beepPattern;
    c.relayDelay = relayDelay;
    c.displayDelay = displayDelay;
    c.text = *display;
    c.voiceCodes = kVoiceCodes;
    return accepted(encode(c));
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

    DisplayTtsCommand c;
    c.deviceNo = deviceNo;
    c.beepPattern = beepPattern;
    c.relayDelay = relayDelay;
    c.displayDelay = displayDelay;
    c.text = *display;
    c.speech = *tts;
    return accepted(encode(c));
}

quint8 relayCode(bool on, int relayNumber)
{
    return quint8((on ? 0xF0 : 0xE0) | (relayNumber & 0x0F));
}

QByteArray relayFrame(quint16 deviceNo, quint8 relayCode, quint16 relayDelay)
{
    return encode(RelayCommand{deviceNo, relayCode, relayDelay});
}
