// What the commands carry when nobody chose otherwise: the window's start
// values, the automatic reply's settings until the window or a command line
// sets them, rfidctl's option defaults and the frame values' own. One
// constant each, read by all of them.
#pragma once

#include "protocol/sectors.h"

#include <QString>
#include <QtGlobal>

namespace Defaults {

constexpr quint8 kBeepPattern = 0;
constexpr quint8 kDisplayDelay = 20;   // in the reader's units
constexpr quint16 kRelayDelay = 200;   // in the reader's units
constexpr int kVolume = 10;            // of the speech of 5C
constexpr int kRelayNumber = 0;        // all relays

constexpr quint16 kDeviceNo = 0;
// Eight zero digits: the card on the reader, whichever it is.
inline QString cardNumber() { return QStringLiteral("00000000"); }
constexpr int kSector = 0;
constexpr KeyType kKeyType = KeyType::A;
constexpr KeyChangeMode kKeyChangeMode = KeyChangeMode::KeyA;

} // namespace Defaults
