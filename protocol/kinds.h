// Every datagram kind of the readers' protocol, in one table: its byte, its
// name, which way it travels, and whether the reader firmware requires the
// command guard at its end. The frame builders, the dispatch of reports and
// the simulated readers all read this table.
#pragma once

#include <QtGlobal>

namespace Kind {
// Commands, sent by the program.
constexpr quint8 Search = 0xA6;
constexpr quint8 Ack = 0x69;
constexpr quint8 NetParams = 0xF9;
constexpr quint8 DisplayBeep = 0x5A;
constexpr quint8 DisplaySpeak = 0x5B;
constexpr quint8 DisplayTts = 0x5C;
constexpr quint8 Relay = 0x78;
constexpr quint8 SectorRead = 0x3B;
constexpr quint8 SectorWrite = 0x3D;
constexpr quint8 KeyChange = 0x3A;
constexpr quint8 ActiveRead = 0x4B;
// Reports, sent by the readers.
constexpr quint8 DeviceInfo = 0xF2;
constexpr quint8 AddressReport = 0xF3;
constexpr quint8 IcCard = 0xC1;
constexpr quint8 IdCard = 0xD1;
constexpr quint8 IcCardLeave = 0xCF;
constexpr quint8 IdCardLeave = 0xDF;
constexpr quint8 SectorData = 0xC3;
constexpr quint8 SectorReadReply = 0xC5;
constexpr quint8 SectorWriteReply = 0xCD;
} // namespace Kind

struct KindInfo
{
    enum Direction { Command, Report };

    quint8 code;
    const char *name;       // a short English name, for people and for JSON keys
    Direction direction;
    bool guarded;           // ends in the command guard
};

// The whole table, in the order commands then reports; `count` is set to its length.
const KindInfo *kindTable(int *count);
// The entry of a kind, or nullptr for a byte that is no kind of the protocol.
const KindInfo *kindInfo(quint8 code);
// Whether the firmware takes this kind only with the command guard at its end.
bool isGuarded(quint8 code);
