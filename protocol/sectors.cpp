// The card sector family. Numbers little-endian; n is the card number's length
// (4 normally), and every offset after the card number moves with it.
//
//  3B:  0     1..2    3    4 .. 3+n   4+n     5+n    6+n .. 11+n
//      kind  dev no  01   card       sector  auth   card key                 12 + n bytes
//  3D:  as 3B, then 12+n .. sector data (d >= 48) | guard(4)                  16 + n + d
//       (both n and d are open: a reader takes n as 4; the window sends no card
//       number for an empty card number field, so a 3D is at least 64 bytes)
//  3A:  as 3B, then 12+n .. 27+n new trailer (key A 6, access 4, key B 6) | guard(4)  32 + n
//       auth: see readKeyChangeAuth()
//  4B:  0     1..2    3    4..7                                               8 bytes
//      kind  dev no  00   guard
//       0     1..2    3    4                  5..10      11..14               15 bytes
//      kind  00 00   01   sector (+80 key B)  card key   guard
//       byte 3 chooses the variant, and with it the length
//
//  C3:  0     1..4    5..6    7..8    9       10       11       12..15   16 .. 16+48*b11-1
//      kind  dev IP  dev no  packet  units   units    units    card     payload
//                                    total   before   here     (hex)    (appended to the transfer)
//  C5:  0     1..4    5..6    7       8..11   12      13      14..61
//      kind  dev IP  dev no  unused  card    sector  result  sector data (result 0 only)
//  CD:  0     1       2..5    6..7    8       9..12   13      14
//      kind  cmd     dev IP  dev no  unused  card    unused  result (cmd 3A/3D only)
//
// Shortest, as the bytes that choose the layout say (neededSectorData() and
// the others): C3 16 + 48 * byte 11, or 12 for a packet without units that
// does not complete its transfer (nothing after its counts is read); C5 62
// for result 0, else 14; CD 15 for cmd 3A/3D, else 14.
#include "protocol/sectors.h"

#include "protocol/bytereader.h"
#include "protocol/bytewriter.h"
#include "protocol/parse.h"
#include "protocol/reporthead.h"
#include "protocol/wire.h"

namespace {

constexpr int kSectorHead = 12;        // 3B, 3A: everything but the card number
constexpr int kActiveReadOff = 8;      // 4B, card numbers only
constexpr int kActiveReadOn = 15;      // 4B, active sector read
constexpr int kVariant = 3;            // 4B: the byte that chooses the variant
constexpr quint8 kVariantOff = 0x00;
constexpr quint8 kVariantOn = 0x01;
constexpr quint8 kKeyBFlag = 0x80;     // 4B: added to the sector byte for key B
constexpr int kC3Head = kReportHeaderSize + 3;   // the head and the three unit counts
constexpr int kC3Payload = 16;
constexpr int kReplyHead = 14;         // C5 and CD
constexpr int kResultAt = 13;          // C5
constexpr int kAnsweredAt = 1;         // CD: the kind of the command answered

// CD: the commands whose replies carry their result after the head.
constexpr quint8 kResultCommands[] = {Kind::KeyChange, Kind::SectorWrite};

// ------------------------------------------------- 3B, 3D, 3A: the head

void writeSectorHead(ByteWriter &w, const SectorCommand &c)
{
    w.u16le(c.deviceNo).u8(c.marker).bytes(c.card).u8(c.sector).u8(c.auth).bytes(c.key);
}

// The head of a sector command whose card number is `cardBytes` long.
void readSectorHead(ByteReader &r, int cardBytes, SectorCommand &c)
{
    c.deviceNo = r.u16le();
    c.marker = r.u8();
    c.card = r.bytes(cardBytes);
    c.sector = r.u8();
    c.auth = r.u8();
    c.key = r.bytes(kCardKeyBytes);
}

} // namespace

// --------------------------------------------------------- result codes

QString sectorResultMeaning(quint8 result)
{
    switch (result) {
    case SectorResult::kOk: return QStringLiteral("done");
    case SectorResult::kNoCard: return QStringLiteral("no card on the reader");
    case SectorResult::kOtherCard: return QStringLiteral("another card is on the reader");
    case SectorResult::kNoSuchSector: return QStringLiteral("no such sector");
    case SectorResult::kIdCard: return QStringLiteral("an ID card has no sectors");
    case SectorResult::kKeyRefused: return QStringLiteral("the key does not open the sector");
    default: return QString();
    }
}

// ------------------------------------------------- the key change's byte

quint8 keyChangeAuth(const KeyChange &change)
{
    return quint8(quint8(change.opensWith) + quint8(change.mode));
}

std::optional<KeyChange> readKeyChangeAuth(quint8 auth)
{
    if (auth == 0)
        return KeyChange{KeyType::B, KeyChangeMode::KeyA};
    if (auth <= 3)
        return KeyChange{KeyType::A, KeyChangeMode(auth - 1)};
    return std::nullopt;
}

bool keyChangeExpressible(const KeyChange &change)
{
    return readKeyChangeAuth(keyChangeAuth(change)) == change;
}

QString keyTypeText(KeyType type)
{
    return type == KeyType::A ? QStringLiteral("A") : QStringLiteral("B");
}

QString keyChangeModeText(KeyChangeMode mode)
{
    switch (mode) {
    case KeyChangeMode::KeyA: return QStringLiteral("key A only");
    case KeyChangeMode::KeyAAndAccess: return QStringLiteral("key A and the access bytes");
    case KeyChangeMode::Whole: break;
    }
    return QStringLiteral("keys A and B and the access bytes");
}

QString keyChangeText(const KeyChange &change)
{
    return QStringLiteral("key %1 opens the sector; it changes %2")
        .arg(keyTypeText(change.opensWith), keyChangeModeText(change.mode));
}

TrailerParts trailerParts(const QByteArray &trailer)
{
    return {trailer.left(kCardKeyBytes), trailer.mid(kCardKeyBytes, 4), trailer.mid(kCardKeyBytes + 4, kCardKeyBytes)};
}

// ------------------------------------------------------------------ 3B

QByteArray encode(const SectorReadCommand &c)
{
    ByteWriter w(Kind::SectorRead, kSectorHead + c.card.size());
    writeSectorHead(w, c);
    return finished(w.take());
}

std::optional<SectorReadCommand> decodeSectorRead(const QByteArray &frame, FrameFault *fault)
{
    if (!isWhole(frame, Kind::SectorRead, fault))
        return std::nullopt;
    ByteReader r = ByteReader::afterKind(frame);
    SectorReadCommand c;
    readSectorHead(r, frame.size() - kSectorHead, c);
    return readValue(r, std::move(c), fault);
}

// ------------------------------------------------------------------ 3D

QByteArray encode(const SectorWriteCommand &c)
{
    ByteWriter w(Kind::SectorWrite, kSectorHead + c.card.size() + c.data.size() + kCommandGuard.size());
    writeSectorHead(w, c);
    w.bytes(c.data);
    return finished(w.take());
}

std::optional<SectorWriteCommand> decodeSectorWrite(const QByteArray &frame, FrameFault *fault)
{
    if (!isWhole(frame, Kind::SectorWrite, fault))
        return std::nullopt;
    const auto body = guardedBody(frame, fault);
    if (!body)
        return std::nullopt;
    ByteReader r = ByteReader::afterKind(*body);
    SectorWriteCommand c;
    readSectorHead(r, kSectorCardBytes, c);
    c.data = r.rest();
    return readValue(r, std::move(c), fault);
}

// ------------------------------------------------------------------ 3A

QByteArray encode(const KeyChangeCommand &c)
{
    ByteWriter w(Kind::KeyChange, kSectorHead + c.card.size() + kTrailerBytes + kCommandGuard.size());
    writeSectorHead(w, c);
    w.bytes(c.trailer);
    return finished(w.take());
}

std::optional<KeyChangeCommand> decodeKeyChange(const QByteArray &frame, FrameFault *fault)
{
    if (!isWhole(frame, Kind::KeyChange, fault))
        return std::nullopt;
    const auto body = guardedBody(frame, fault);
    if (!body)
        return std::nullopt;
    const int cardBytes = body->size() - kSectorHead - kTrailerBytes;
    ByteReader r = ByteReader::afterKind(*body);
    KeyChangeCommand c;
    readSectorHead(r, cardBytes, c);
    c.trailer = r.bytes(kTrailerBytes);
    return readValue(r, std::move(c), fault);
}

// ------------------------------------------------------------------ 4B

QByteArray encode(const ActiveReadCommand &c)
{
    ByteWriter w(Kind::ActiveRead, kActiveReadOn);
    w.u16le(c.deviceNo);
    if (!c.enabled)
        return finished(w.u8(kVariantOff).take());
    w.u8(kVariantOn).u8(quint8(c.sector + (c.keyB ? kKeyBFlag : 0))).bytes(c.key);
    return finished(w.take());
}

int neededActiveRead(const QByteArray &frame)
{
    ByteReader r(frame);
    return r.u8(kVariant) == kVariantOn && r.ok() ? kActiveReadOn : kActiveReadOff;
}

std::optional<ActiveReadCommand> decodeActiveRead(const QByteArray &frame, FrameFault *fault)
{
    if (!isWhole(frame, Kind::ActiveRead, fault))
        return std::nullopt;
    const quint8 variant = ByteReader(frame).u8(kVariant);
    if (variant != kVariantOff && variant != kVariantOn)
        return faulted<ActiveReadCommand>(fault, FrameFault::UnknownVariant);
    if (frame.size() != neededActiveRead(frame))
        return faulted<ActiveReadCommand>(fault, FrameFault::WrongLength);
    const auto body = guardedBody(frame, fault);
    if (!body)
        return std::nullopt;
    ByteReader r = ByteReader::afterKind(*body);
    ActiveReadCommand c;
    c.deviceNo = r.u16le();
    c.enabled = r.u8() == kVariantOn;
    if (c.enabled) {
        const quint8 sectorByte = r.u8();
        c.keyB = (sectorByte & kKeyBFlag) != 0;
        c.sector = quint8(sectorByte & ~kKeyBFlag);
        c.key = r.bytes(kCardKeyBytes);
    }
    return readValue(r, std::move(c), fault);
}

// ------------------------------------------------------------------ C3

QByteArray encode(const SectorDataReport &c)
{
    ByteWriter w(Kind::SectorData, kC3Payload + c.payload.size());
    writeReportHead(w, c);
    w.u8(c.unitsTotal).u8(c.unitsBefore).u8(c.unitsHere).bytes(c.card).bytes(c.payload);
    return w.take();
}

int neededSectorData(const QByteArray &report)
{
    if (report.size() < kC3Head)
        return kC3Head;
    ByteReader r(report);
    r.skip(kReportHeaderSize);
    const int total = r.u8();
    const int before = r.u8();
    const int here = r.u8();
    // Without units of its own and short of completing its transfer, nothing
    // after its counts is read: no payload to append, no line to show.
    if (here == 0 && before < total)
        return kC3Head;
    return kC3Payload + here * kSectorBytes;
}

std::optional<SectorDataReport> decodeSectorData(const QByteArray &report, FrameFault *fault)
{
    if (!isWhole(report, Kind::SectorData, fault))
        return std::nullopt;
    return readSectorDataPacket(report);
}

std::optional<SectorDataReport> readSectorDataPacket(const QByteArray &report)
{
    if (kindOf(report) != Kind::SectorData || report.size() < kC3Head)
        return std::nullopt;
    ByteReader r = ByteReader::afterKind(report);
    SectorDataReport c;
    readReportHead(r, c);
    c.unitsTotal = r.u8();
    c.unitsBefore = r.u8();
    c.unitsHere = r.u8();
    // A packet cut short keeps what it has: a shorter card, or part of its payload.
    c.card = r.bytes(qMin(kSectorCardBytes, r.remaining()));
    c.payload = r.rest();
    return c;
}

// ------------------------------------------------------------------ C5

QByteArray encode(const SectorReadReply &c)
{
    ByteWriter w(Kind::SectorReadReply, kReplyHead + c.data.size());
    writeReportSender(w, c);
    w.u8(c.sequence).fixed(c.card, kSectorCardBytes);
    w.u8(c.sector).u8(c.result).bytes(c.data);
    return w.take();
}

int neededSectorReadReply(const QByteArray &report)
{
    // The sector's data comes with success only.
    ByteReader r(report);
    if (r.u8(kResultAt) == SectorResult::kOk && r.ok())
        return kReplyHead + kSectorBytes;
    return kReplyHead;
}

std::optional<SectorReadReply> decodeSectorReadReply(const QByteArray &report, FrameFault *fault)
{
    if (!isWhole(report, Kind::SectorReadReply, fault))
        return std::nullopt;
    ByteReader r = ByteReader::afterKind(report);
    SectorReadReply c;
    readReportSender(r, c);
    c.sequence = r.u8();
    c.card = r.bytes(kSectorCardBytes);
    c.sector = r.u8();
    c.result = r.u8();
    c.data = r.rest();
    return readValue(r, std::move(c), fault);
}

// ------------------------------------------------------------------ CD

QByteArray encode(const SectorWriteReply &c)
{
    ByteWriter w(Kind::SectorWriteReply, kReplyHead + 1 + c.rest.size());
    w.u8(c.command);
    writeReportSender(w, c);
    w.u8(c.sequence).fixed(c.card, kSectorCardBytes);
    w.u8(c.sector);
    if (c.result)
        w.u8(*c.result).bytes(c.rest);
    return w.take();
}

int neededSectorWriteReply(const QByteArray &report)
{
    // The result follows the head for the commands whose result is read.
    ByteReader r(report);
    const quint8 command = r.u8(kAnsweredAt);
    return r.ok() && sectorWriteReplyHasResult(command) ? kReplyHead + 1 : kReplyHead;
}

bool sectorWriteReplyHasResult(quint8 command)
{
    for (const quint8 c : kResultCommands) {
        if (c == command)
            return true;
    }
    return false;
}

std::optional<SectorWriteReply> decodeSectorWriteReply(const QByteArray &report, FrameFault *fault)
{
    if (!isWhole(report, Kind::SectorWriteReply, fault))
        return std::nullopt;
    ByteReader r = ByteReader::afterKind(report);
    SectorWriteReply c;
    c.command = r.u8();
    readReportSender(r, c);
    c.sequence = r.u8();
    c.card = r.bytes(kSectorCardBytes);
    c.sector = r.u8();
    if (r.remaining() > 0) {
        c.result = r.u8();
        c.rest = r.rest();
    }
    return readValue(r, std::move(c), fault);
}

// ------------------------------------------------- the window's builders

namespace {

FrameResult sectorFrame(quint16 deviceNo, const QString &cardNo, quint8 sector, quint8 auth,
                        const QByteArray &key, SectorCommand *head)
{
    FrameResult out;
    const auto card = parseHexInput(cardNo);
    if (!card) {
        out.error = FrameError::BadCardNumber;
        return out;
    }
    head->deviceNo = deviceNo;
    head->card = *card;
    head->sector = sector;
    head->auth = auth;
    head->key = key;
    return out;
}

template<typename Command>
FrameResult builtSectorFrame(Command &c, quint16 deviceNo, const QString &cardNo, quint8 sector, quint8 auth,
                             const QByteArray &key)
{
    FrameResult out = sectorFrame(deviceNo, cardNo, sector, auth, key, &c);
    if (out.ok())
        out.frame = encode(c);
    return out;
}

} // namespace

FrameResult sectorReadFrame(quint16 deviceNo, const QString &cardNo, quint8 sector, quint8 auth,
                            const QByteArray &key)
{
    SectorReadCommand c;
    return builtSectorFrame(c, deviceNo, cardNo, sector, auth, key);
}

FrameResult sectorWriteFrame(quint16 deviceNo, const QString &cardNo, quint8 sector, quint8 auth,
                             const QByteArray &key, const QByteArray &sectorData)
{
    SectorWriteCommand c;
    c.data = sectorData;
    return builtSectorFrame(c, deviceNo, cardNo, sector, auth, key);
}

FrameResult keyChangeFrame(quint16 deviceNo, const QString &cardNo, quint8 sector, quint8 auth,
                           const QByteArray &key, const QByteArray &newTrailer)
{
    KeyChangeCommand c;
    c.trailer = newTrailer;
    return builtSectorFrame(c, deviceNo, cardNo, sector, auth, key);
}

QByteArray cardNumberOnlyFrame(quint16 deviceNo)
{
    ActiveReadCommand c;
    c.deviceNo = deviceNo;
    return encode(c);
}

QByteArray activeReadFrame(quint8 sector, bool keyB, const QByteArray &key)
{
    ActiveReadCommand c;
    c.enabled = true;
    c.sector = sector;
    c.keyB = keyB;
    c.key = key;
    return encode(c);
}

