// Command frames: values in, bytes out. Nothing here reads a widget, a clock
// or a socket; the callers pass what the window shows.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A frame's body with the command guard appended when its kind requires it
// (see kinds.h): every builder ends here.
QByteArray finished(QByteArray frame);

// Search request A6: the single byte.
QByteArray searchFrame();

// Acknowledgement 69: 0x69 and bytes 1..8 of the report (at least 9 bytes;
// a shorter report gives an empty frame).
QByteArray ackFrame(const QByteArray &report);

// The padded display text: the operator's text and 36 blanks.
QString paddedDisplayText(const QString &text);

enum class FrameError { None, DisplayTextNotGbk, TtsTextNotGbk, TtsTextTooLong, BadCardNumber };

struct FrameResult
{
    QByteArray frame;                  // empty when refused
    FrameError error = FrameError::None;
    bool ok() const { return error == FrameError::None; }
};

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

// 3B / 3D / 3A: the card number is the text of the card number field, read by
// the hex input rule here (malformed: BadCardNumber). key, sectorData and
// newTrailer are appended as given: the handlers check their lengths.
FrameResult sectorReadFrame(quint16 deviceNo, const QString &cardNo, quint8 sector, quint8 auth,
                            const QByteArray &key);
FrameResult sectorWriteFrame(quint16 deviceNo, const QString &cardNo, quint8 sector, quint8 auth,
                             const QByteArray &key, const QByteArray &sectorData);
FrameResult keyChangeFrame(quint16 deviceNo, const QString &cardNo, quint8 sector, quint8 auth,
                           const QByteArray &key, const QByteArray &newTrailer);

// 4B: the card-number-only variant (8 bytes) and the active read variant
// (15 bytes, device number 0, sector + 0x80 for key B).
QByteArray cardNumberOnlyFrame(quint16 deviceNo);
QByteArray activeReadFrame(quint8 sector, bool keyB, const QByteArray &key);
