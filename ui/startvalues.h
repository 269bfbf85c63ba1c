// What every field of the window holds when the program starts: the one
// place for these values, read by start-up and by the tests.
#pragma once

#include "protocol/defaults.h"
#include "protocol/format.h"
#include "protocol/texts.h"
#include "protocol/wire.h"

#include <QString>

namespace StartValues {

constexpr int kPort = kReaderPort;
constexpr int kBeepPattern = Defaults::kBeepPattern;
constexpr int kRelayNumber = Defaults::kRelayNumber;
constexpr int kRelayDelay = Defaults::kRelayDelay;
constexpr int kVolume = Defaults::kVolume;
constexpr int kDisplayDelay = Defaults::kDisplayDelay;
constexpr int kSector = Defaults::kSector;
constexpr int kKeyType = int(Defaults::kKeyType);               // an index of the key type list
constexpr int kKeyChangeMode = int(Defaults::kKeyChangeMode);   // an index of the mode list

// Every command meant for one reader is broadcast to the readers' port until
// a report or a double click names the reader; the search puts it back.
inline QString target() { return Destination{kBroadcastAddress, kReaderPort}.text(); }
inline QString deviceNumber() { return deviceNumberText(Defaults::kDeviceNo); }
inline QString welcomeText() { return Texts::welcome(); }
inline QString cardNumber() { return Defaults::cardNumber(); }
inline QString cardKey() { return QStringLiteral("5C3A96E1D07B"); }
// 48 pairs "00" joined by single blanks.
inline QString zeroSectorText()
{
    return QStringLiteral("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                          "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}
// Key A, the access bytes, key B.
inline QString trailerText() { return QStringLiteral("5C 3A 96 E1 D0 7B BC 59 31 91 5C 3A 96 E1 D0 7B"); }

} // namespace StartValues
