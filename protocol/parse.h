// Turning what the operator typed into values, or refusing it.
#pragma once

#include "protocol/wire.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The target field: cut at every ASCII ':'; the first piece is the address,
// untouched; the second a signed decimal port, white space around it ignored.
// No ':' or a non-number port: nothing. An out-of-range port passes (the send
// refuses it).
std::optional<Destination> parseTarget(const QString &text);

// The device number field: a signed decimal integer, white space around it
// ignored, leading zeros allowed, 0..65535.
std::optional<quint16> parseDeviceNumber(const QString &text);

// A whole text as a signed decimal integer, ASCII white space around it
// ignored; nothing for anything else (also on overflow).
std::optional<qint64> parseDecimal(const QString &text);

// Hex input: pairs of hex digits (either case), ASCII white space before,
// between and after the pairs, never inside one. Empty text: zero bytes.
std::optional<QByteArray> parseHexInput(const QString &text);

// Shared by the parsers here and the network parameters command.
// ASCII white space: blank, tab, line feed, carriage return, vertical tab, form feed.
bool isAsciiSpace(QChar c);
// 0..15 for an ASCII hex digit (either case), -1 for anything else.
int hexDigitValue(QChar c);
// The byte two hex digits written together give, or -1: the one reader of a
// hex pair, for the hex input rule and the MAC and serial cells alike.
int hexPairValue(QChar high, QChar low);
// A text of hex pairs and nothing else (no white space); nothing for an odd
// length or any other character.
std::optional<QByteArray> parseHexPairs(const QString &text);
// A whole text of ASCII digits only (no sign, no white space, not empty; leading
// zeros allowed) whose value is at most max; nothing for anything else.
std::optional<quint32> parseWholeNumber(const QString &text, quint32 max);
