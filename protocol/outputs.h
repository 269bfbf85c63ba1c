// The output commands: display and beep 5A, display, voice and relay 5B,
// display, TTS and relay 5C, relay 78. Each kind has its value, its encoder
// and its decoder here; the window's builders below make the values from
// what the window shows. Nothing here reads a widget, a clock or a socket.
#pragma once

#include "protocol/defaults.h"
#include "protocol/kinds.h"
#include "protocol/wire.h"

#include <QByteArray>
#include <QString>
#include <optional>

// ------------------------------------------------------------------ values

// 5A: the text runs to the end of the frame. The window sends 34 characters
// of text, so a 5A is at least 39 bytes long.
struct DisplayBeepCommand
{
    quint16 deviceNo = 0;
    quint8 beepPattern = Defaults::kBeepPattern;
    quint8 displayDelay = Defaults::kDisplayDelay;
    QByteArray text;   // GBK

    friend bool operator==(const DisplayBeepCommand &a, const DisplayBeepCommand &b)
    {
        return a.deviceNo == b.deviceNo && a.beepPattern == b.beepPattern && a.displayDelay == b.displayDelay
               && a.text == b.text;
    }
};

// What 5B and 5C share: the head, the display text and a second counted field.
struct DisplayRelayCommand
{
    static constexpr quint8 kAllRelaysOn = 0xF0;

    quint16 deviceNo = 0;
    quint8 beepPattern = Defaults::kBeepPattern;
    quint8 relayCode = kAllRelaysOn;
    quint16 relayDelay = 0;
    quint8 displayDelay = Defaults::kDisplayDelay;
    quint8 spare = 0;   // the byte after the display delay; the window sends 0
    QByteArray text;    // GBK, at most 255 bytes

    bool sameHead(const DisplayRelayCommand &o) const
    {
        return deviceNo == o.deviceNo && beepPattern == o.beepPattern && relayCode == o.relayCode
               && relayDelay == o.relayDelay && displayDelay == o.displayDelay && spare == o.spare && text == o.text;
    }
};

// 5B: the voice prompts by their codes (55 刷卡, 41 成功, 53 谢谢 from the window).
struct DisplaySpeakCommand : DisplayRelayCommand
{
    QByteArray voiceCodes;   // at most 255
    friend bool operator==(const DisplaySpeakCommand &a, const DisplaySpeakCommand &b)
    {
        return a.sameHead(b) && a.voiceCodes == b.voiceCodes;
    }
};

// 5C: the speech, "[vN]" (the volume) and the text to speak, in GBK.
struct DisplayTtsCommand : DisplayRelayCommand
{
    QByteArray speech;   // at most 255 bytes
    friend bool operator==(const DisplayTtsCommand &a, const DisplayTtsCommand &b)
    {
        return a.sameHead(b) && a.speech == b.speech;
    }
};

// 78.
struct RelayCommand
{
    quint16 deviceNo = 0;
    quint8 code = 0;       // 0xF0 + relay: switch on; 0xE0 + relay: switch off (relay 0: all)
    quint16 delay = 0;     // how long a relay switched on holds, in the reader's units

    bool switchesOn() const { return (code >> 4) == 0xF; }
    bool switchesOff() const { return (code >> 4) == 0xE; }
    int relay() const { return code & 0x0F; }

    friend bool operator==(const RelayCommand &a, const RelayCommand &b)
    {
        return a.deviceNo == b.deviceNo && a.code == b.code && a.delay == b.delay;
    }
};

// ------------------------------------------------------ encoders, decoders

QByteArray encode(const DisplayBeepCommand &command);
QByteArray encode(const DisplaySpeakCommand &command);
QByteArray encode(const DisplayTtsCommand &command);
QByteArray encode(const RelayCommand &command);

std::optional<DisplayBeepCommand> decodeDisplayBeep(const QByteArray &frame, FrameFault *fault = nullptr);
std::optional<DisplaySpeakCommand> decodeDisplaySpeak(const QByteArray &frame, FrameFault *fault = nullptr);
std::optional<DisplayTtsCommand> decodeDisplayTts(const QByteArray &frame, FrameFault *fault = nullptr);
std::optional<RelayCommand> decodeRelay(const QByteArray &frame, FrameFault *fault = nullptr);

// 5B, 5C: the bytes the frame's two counts make it (head, counted fields,
// guard); the head and guard alone while the counts are not there.
int neededDisplayRelay(const QByteArray &frame);

// 5A's fields between its kind byte and its text, as they travel: the
// encoder's, and the automatic reply's, which writes its text after them into
// room of its own (a writer of bytewriter.h made with Kind::DisplayBeep).
constexpr int kDisplayBeepHeadSize = 5;   // with the kind byte
template<typename Writer>
Writer &writeDisplayBeepHead(Writer &w, quint16 deviceNo, quint8 beepPattern, quint8 displayDelay)
{
    return w.u16le(deviceNo).u8(beepPattern).u8(displayDelay);
}

// A 5A read where it lies, its text not copied: what decodeDisplayBeep()
// reads, for a reader of many replies a second (the load generator).
struct DisplayBeepView
{
    quint16 deviceNo = 0;
    quint8 beepPattern = 0;
    quint8 displayDelay = 0;
    const char *text = nullptr;   // to the end of the datagram
    int textSize = 0;
};
std::optional<DisplayBeepView> viewDisplayBeep(const char *data, int size, FrameFault *fault = nullptr);

// ------------------------------------------------- the window's builders

// The padded display text: the operator's text and 36 blanks.
QString paddedDisplayText(const QString &text);

// The two lengths a display text is cut to; a longer text is not refused.
constexpr int kDisplayBeepChars = 34;    // 5A: characters of the display text
constexpr int kDisplayFieldBytes = 36;   // 5B: bytes of the display field
constexpr int kTtsDisplayBytes = 34;     // 5C: bytes of the display field
constexpr int kMaxTtsBytes = 255;        // 5C: the speech with its volume tag, once encoded
constexpr int kMaxVolume = 16;

// 5A: kind, device number, beep pattern, display delay, then the first 34
// characters of displayText in GBK (only those 34 need to encode). Characters
// are counted in UTF-16 units; a surrogate pair cut in half by the 34th unit is
// refused (DisplayTextNotGbk), like any character outside the BMP: none has a
// GBK form.
FrameResult displayBeepFrame(quint16 deviceNo, quint8 beepPattern, quint8 displayDelay,
                             const QString &displayText);

// 5B: always 54 bytes; the whole displayText must encode, its first 36 bytes
// are sent (a double-byte character may be cut in half). A text shorter than
// 36 bytes once encoded (never a padded one) is filled up with blanks.
FrameResult displaySpeakFrame(quint16 deviceNo, quint8 beepPattern, quint16 relayDelay,
                              quint8 displayDelay, const QString &displayText);

// 5C: 49 + n bytes; the display field is the first 34 GBK bytes of the whole
// displayText; the TTS text is "[vN]" (volume capped at 16) + ttsText, at most
// 255 bytes once encoded. The volume is clamped to 0..16. Checks in this order:
// display text, TTS text encoding, TTS length. The display field is filled up
// with blanks like that of 5B.
FrameResult displayTtsFrame(quint16 deviceNo, quint8 beepPattern, quint16 relayDelay,
                            quint8 displayDelay, int volume, const QString &displayText,
                            const QString &ttsText);

// 78: relay code 0xF0 + relay to switch on, 0xE0 + relay otherwise (the relay
// number is taken modulo 16, it is 0..8 from the window).
quint8 relayCode(bool on, int relayNumber);
QByteArray relayFrame(quint16 deviceNo, quint8 relayCode, quint16 relayDelay);

// The speech of 5C split into its volume tag and its text: "[v10]欢迎" gives
// 10 and "欢迎"; without a readable tag the volume is nothing and the text whole.
struct Speech
{
    std::optional<int> volume;
    QString text;
};
Speech readSpeech(const QByteArray &speech);
