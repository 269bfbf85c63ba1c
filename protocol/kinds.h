// Every datagram kind of the readers' protocol, in one table: its byte, its
// name, which way it travels, whether the reader firmware requires the
// command guard at its end, whether the program acknowledges it on arrival,
// the shortest datagram of it that is decoded, and its decoder. The codec,
// the listener's dispatch, rfidctl's printing and the simulated readers all
// read this table, and the Wireshark dissector is built with it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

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

struct DecodedFrame;

// Why a datagram is not a frame of its kind (codec.h has the words for each).
enum class FrameFault {
    None,
    Empty,            // no byte at all
    UnknownKind,      // the first byte is no kind of the protocol
    TooShort,         // shorter than its kind, or than its own bytes say it is
    WrongLength,      // longer than its kind, or than its own bytes say it is
    NoGuard,          // a guarded kind without the command guard at its end
    UnknownVariant,   // a byte that chooses a variant holds none of them
};

// How every decoder refuses: the fault into *out (when asked for), and nothing.
template<typename T>
std::optional<T> faulted(FrameFault *out, FrameFault fault)
{
    if (out)
        *out = fault;
    return std::nullopt;
}

struct KindInfo
{
    enum Direction { Command, Report };

    quint8 code;
    const char *name;       // its English name, for people, JSON values and the dissector
    Direction direction;
    bool guarded;           // ends in the command guard
    bool acknowledged;      // acknowledged (69) as soon as it arrives, before it is decoded
    int shortest;           // bytes of the shortest datagram of this kind that decodes
    // The bytes a datagram of this kind needs as its own bytes tell (a
    // count, the byte that chooses a variant, a result code), for the kinds
    // whose length they choose; nullptr for the others.
    int (*needs)(const QByteArray &datagram);
    // Decodes a datagram of this kind into `out` (see codec.h); false, with
    // out.fault set, when it is not one.
    bool (*decode)(const QByteArray &datagram, DecodedFrame &out);
};

// The whole table, in the order commands then reports; `count` is set to its length.
const KindInfo *kindTable(int *count);
// The entry of a kind, or nullptr for a byte that is no kind of the protocol.
const KindInfo *kindInfo(quint8 code);
// Whether the firmware takes this kind only with the command guard at its end.
bool isGuarded(quint8 code);
// The kind byte of a datagram; nothing for an empty one.
std::optional<quint8> kindOf(const QByteArray &datagram);
// The kind byte as two upper-case hex digits ("C1"), the way every program
// here names a kind in its output.
QString kindText(quint8 code);

// A frame's body with the command guard appended when its kind requires it:
// every encoder ends here.
QByteArray finished(QByteArray frame);
// A guarded kind's frame without its guard; nothing when the guard is not
// its last four bytes.
std::optional<QByteArray> withoutGuard(const QByteArray &frame);
// The bytes a datagram of this kind needs: the kind's shortest, or more when
// its own bytes ask for more. Every decoder refuses a shorter one (TooShort).
int neededLength(const KindInfo &kind, const QByteArray &datagram);
// Whether the frame is of `kind` and has the bytes it needs; when not, the
// fault (Empty, UnknownKind or TooShort). Every decoder starts here.
bool isWhole(const QByteArray &frame, quint8 kind, FrameFault *fault);
// The same of bytes where they lie.
bool isWhole(const char *data, int size, quint8 kind, FrameFault *fault);
// A guarded command's body: the frame without the guard; nothing (and
// NoGuard) when its last four bytes are not the guard.
std::optional<QByteArray> guardedBody(const QByteArray &frame, FrameFault *fault);
