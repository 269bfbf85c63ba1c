// The card sector family: the commands sector read 3B, sector write 3D, key
// change 3A and active read mode 4B, and the reports that answer them, sector
// data C3, sector read reply C5 and sector write reply CD. Each kind has its
// value, encoder and decoder here; below them the window's builders, and the
// one reading of the key change's authentication byte. The lines the window
// shows for the reports, with the reassembly of C3, are in sectorlines.h.
#pragma once

#include "protocol/ipv4.h"
#include "protocol/kinds.h"
#include "protocol/wire.h"

#include <QByteArray>
#include <QString>
#include <optional>

// One sector's data: the unit of a C3 transfer, the data of a C5 and of a 3D.
constexpr int kSectorBytes = 48;
// The card number of the sector reports (C3, C5, CD), and the one a reader
// takes from a 3D.
constexpr int kSectorCardBytes = 4;
// A card key, as 3B, 3D, 3A and 4B carry it.
constexpr int kCardKeyBytes = 6;
// A sector trailer, as 3A carries the new one: key A, four access bytes, key B.
constexpr int kTrailerBytes = 16;

// Result codes of C5 and CD. The window knows 00 and 0C; readers answer the
// others when the card is missing or wrong.
namespace SectorResult {
constexpr quint8 kOk = 0x00;
constexpr quint8 kNoCard = 0x01;
constexpr quint8 kOtherCard = 0x02;
constexpr quint8 kNoSuchSector = 0x03;
constexpr quint8 kIdCard = 0x04;
constexpr quint8 kKeyRefused = 0x0C;
}
// What a result code means, in a few words ("no card on the reader"); empty
// for a code of no known meaning.
QString sectorResultMeaning(quint8 result);

// ------------------------------------------------- the key change's byte

// The window's key type list: index 0 is key B, index 1 key A.
enum class KeyType : quint8 { B = 0, A = 1 };
// The window's key change modes.
enum class KeyChangeMode : quint8 {
    KeyA = 0,            // 只修改A密码: the new key A only
    KeyAAndAccess = 1,   // 修改A密码及控制位: the new key A and the access bytes
    Whole = 2,           // 修改AB密码及控制位: the whole new trailer
};

struct KeyChange
{
    KeyType opensWith = KeyType::A;
    KeyChangeMode mode = KeyChangeMode::KeyA;
    friend bool operator==(const KeyChange &a, const KeyChange &b)
    {
        return a.opensWith == b.opensWith && a.mode == b.mode;
    }
};

// The window sends the key change's authentication byte as the key type
// index plus the mode index, a sum that two choices can share. This is the one
// reading of that byte that every program here applies:
//   00  key B opens the sector; the new key A only
//   01  key A opens it;         the new key A only
//   02  key A opens it;         the new key A and the access bytes
//   03  key A opens it;         the whole trailer (keys A and B, access bytes)
// It is exactly what the window means whenever it authenticates with key A,
// and with key B for the first mode; any other byte has no reading.
quint8 keyChangeAuth(const KeyChange &change);   // the window's sum
std::optional<KeyChange> readKeyChangeAuth(quint8 auth);
// Whether the byte the window's sum makes of this choice reads back as it.
bool keyChangeExpressible(const KeyChange &change);
// "key A opens the sector; it changes key A and the access bytes".
QString keyChangeText(const KeyChange &change);
QString keyTypeText(KeyType type);          // "A", "B"
QString keyChangeModeText(KeyChangeMode mode);   // "key A only", ...

// The 16 bytes of a sector trailer, as the key change command carries the
// new one: key A, the four access bytes, key B.
struct TrailerParts
{
    QByteArray keyA, accessBytes, keyB;
};
TrailerParts trailerParts(const QByteArray &trailer);

// ------------------------------------------------------------------ values

// What 3B, 3D and 3A share.
struct SectorCommand
{
    static constexpr quint8 kMarker = 0x01;

    quint16 deviceNo = 0;
    quint8 marker = kMarker;   // the byte after the device number: the window sends 01
    QByteArray card;           // the card number as typed: 4 bytes normally, 0000000 the card on the reader
    quint8 sector = 0;
    quint8 auth = 1;           // 3B, 3D: the key type index; 3A: see readKeyChangeAuth()
    QByteArray key;            // the card key, 6 bytes

    bool sameHead(const SectorCommand &o) const
    {
        return deviceNo == o.deviceNo && marker == o.marker && card == o.card && sector == o.sector
               && auth == o.auth && key == o.key;
    }
    // 3B and 3D: which key opens the sector (0 key B, anything else key A).
    KeyType keyType() const { return auth == 0 ? KeyType::B : KeyType::A; }
};

// 3B: the card number's length is the frame's length less 12.
struct SectorReadCommand : SectorCommand
{
    friend bool operator==(const SectorReadCommand &a, const SectorReadCommand &b) { return a.sameHead(b); }
};

// 3D: card number and data are both of open length; a reader takes the card
// number as four bytes and everything up to the guard as data.
struct SectorWriteCommand : SectorCommand
{
    QByteArray data;
    friend bool operator==(const SectorWriteCommand &a, const SectorWriteCommand &b)
    {
        return a.sameHead(b) && a.data == b.data;
    }
};

// 3A: the card number's length is the frame's length less 32.
struct KeyChangeCommand : SectorCommand
{
    QByteArray trailer;   // 16: new key A, access bytes, new key B
    std::optional<KeyChange> change() const { return readKeyChangeAuth(auth); }
    friend bool operator==(const KeyChangeCommand &a, const KeyChangeCommand &b)
    {
        return a.sameHead(b) && a.trailer == b.trailer;
    }
};

// 4B: card numbers only (8 bytes), or a sector read by the reader itself
// whenever a card is presented (15 bytes).
struct ActiveReadCommand
{
    quint16 deviceNo = 0;   // the window sends 0 with the sector read
    bool enabled = false;
    quint8 sector = 0;      // 0..127
    bool keyB = false;
    QByteArray key;         // 6 bytes

    friend bool operator==(const ActiveReadCommand &a, const ActiveReadCommand &b)
    {
        return a.deviceNo == b.deviceNo && a.enabled == b.enabled
               && (!a.enabled || (a.sector == b.sector && a.keyB == b.keyB && a.key == b.key));
    }
};

// C3: one packet of a transfer of 48-byte units.
struct SectorDataReport
{
    Ipv4 address;
    quint16 deviceNo = 0;
    quint16 packet = 0;
    quint8 unitsTotal = 1;    // in the whole transfer
    quint8 unitsBefore = 0;   // in the packets before this one
    quint8 unitsHere = 1;     // in this packet
    QByteArray card;          // 4 bytes; fewer when the packet ends sooner
    QByteArray payload;       // 48 × unitsHere when whole

    friend bool operator==(const SectorDataReport &a, const SectorDataReport &b)
    {
        return a.address == b.address && a.deviceNo == b.deviceNo && a.packet == b.packet
               && a.unitsTotal == b.unitsTotal && a.unitsBefore == b.unitsBefore && a.unitsHere == b.unitsHere
               && a.card == b.card && a.payload == b.payload;
    }
};

// C5.
struct SectorReadReply
{
    Ipv4 address;
    quint16 deviceNo = 0;
    quint8 sequence = 0;   // not read by the window; a reader may count its replies here
    QByteArray card;       // 4 bytes
    quint8 sector = 0;
    quint8 result = SectorResult::kOk;
    QByteArray data;       // the 48 bytes on success

    friend bool operator==(const SectorReadReply &a, const SectorReadReply &b)
    {
        return a.address == b.address && a.deviceNo == b.deviceNo && a.sequence == b.sequence && a.card == b.card
               && a.sector == b.sector && a.result == b.result && a.data == b.data;
    }
};

// CD: answers 3D, 3A, and (from some readers) 4B.
struct SectorWriteReply
{
    quint8 command = Kind::SectorWrite;   // the kind of the command answered
    Ipv4 address;
    quint16 deviceNo = 0;
    quint8 sequence = 0;        // not read by the window, as in C5
    QByteArray card;            // 4 bytes
    quint8 sector = 0;          // not read by the window; readers put the sector here
    std::optional<quint8> result;
    QByteArray rest;            // after the result

    friend bool operator==(const SectorWriteReply &a, const SectorWriteReply &b)
    {
        return a.command == b.command && a.address == b.address && a.deviceNo == b.deviceNo
               && a.sequence == b.sequence && a.card == b.card && a.sector == b.sector && a.result == b.result
               && a.rest == b.rest;
    }
};

// ------------------------------------------------------ encoders, decoders

QByteArray encode(const SectorReadCommand &command);
QByteArray encode(const SectorWriteCommand &command);
QByteArray encode(const KeyChangeCommand &command);
QByteArray encode(const ActiveReadCommand &command);
QByteArray encode(const SectorDataReport &report);
QByteArray encode(const SectorReadReply &reply);
QByteArray encode(const SectorWriteReply &reply);

std::optional<SectorReadCommand> decodeSectorRead(const QByteArray &frame, FrameFault *fault = nullptr);
std::optional<SectorWriteCommand> decodeSectorWrite(const QByteArray &frame, FrameFault *fault = nullptr);
std::optional<KeyChangeCommand> decodeKeyChange(const QByteArray &frame, FrameFault *fault = nullptr);
std::optional<ActiveReadCommand> decodeActiveRead(const QByteArray &frame, FrameFault *fault = nullptr);
std::optional<SectorDataReport> decodeSectorData(const QByteArray &report, FrameFault *fault = nullptr);
std::optional<SectorReadReply> decodeSectorReadReply(const QByteArray &report, FrameFault *fault = nullptr);
std::optional<SectorWriteReply> decodeSectorWriteReply(const QByteArray &report, FrameFault *fault = nullptr);
// C3 as far as the packet goes, when it has its counts (12 bytes): a payload
// cut short is kept as it is, for the window appends what a packet holds.
std::optional<SectorDataReport> readSectorDataPacket(const QByteArray &report);

// The bytes a datagram needs as its own bytes say: 4B by the byte that
// chooses its variant, C3 by its unit counts, C5 by its result, CD by the
// command it answers.
int neededActiveRead(const QByteArray &frame);
int neededSectorData(const QByteArray &report);
int neededSectorReadReply(const QByteArray &report);
int neededSectorWriteReply(const QByteArray &report);
// CD: whether a reply to this command carries the result after its head (the
// replies to 3D and 3A do; the window reads no result of any other).
bool sectorWriteReplyHasResult(quint8 command);

// ------------------------------------------------- the window's builders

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
