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
//
// Two guards on the C3 reassembly, because the bytes of a transfer end up
// written back to a card:
//  - a packet that passes the completion test always leaves the transfer empty,
//    also when its line or its dump cannot be built (fewer than byte9*48
//    bytes held, or a report shorter than 16 bytes), so stale bytes never lead
//    the dump of a later transfer;
//  - the transfer never grows beyond 255*48 bytes (the largest transfer a header
//    can announce): an append that would pass that drops the buffer and fails.
#include "protocol/sectors.h"

#include "protocol/bytereader.h"
#include "protocol/bytewriter.h"
#include "protocol/format.h"
#include "protocol/parse.h"
#include "protocol/wire.h"

namespace {

constexpr int kUnitSize = 48;
constexpr int kMaxTransfer = 255 * kUnitSize;
constexpr int kCardSize = 4;
constexpr int kKeySize = 6;
constexpr int kTrailerSize = 16;
constexpr int kSectorHead = 12;        // 3B, 3A: everything but the card number
constexpr int kWriteCardSize = 4;      // 3D: the card number a reader takes
constexpr int kActiveReadOff = 8;      // 4B, card numbers only
constexpr int kActiveReadOn = 15;      // 4B, active sector read
constexpr int kVariant = 3;            // 4B: the byte that chooses the variant
constexpr quint8 kVariantOff = 0x00;
constexpr quint8 kVariantOn = 0x01;
constexpr quint8 kKeyBFlag = 0x80;     // 4B: added to the sector byte for key B
constexpr int kC3Head = 12;
constexpr int kC3Payload = 16;
constexpr int kReplyHead = 14;         // C5 and CD
constexpr int kResultAt = 13;          // C5
constexpr int kAnsweredAt = 1;         // CD: the kind of the command answered

// The replies to the commands whose result the window reads (see the lines
// the window shows, below).
struct Endings;
const Endings *writeEndingsOf(quint8 command);

// ------------------------------------------------- 3B, 3D, 3A: the head

void writeSectorHead(ByteWriter &w, const SectorCommand &c)
{
    w.u16le(c.deviceNo).u8(c.marker).bytes(c.card).u8(c.sector).u8(c.auth).bytes(c.key);
}

// The head of a sector command whose card number is `cardBytes` long.
SectorCommand readSectorHead(ByteReader &r, int cardBytes)
{
    SectorCommand c;
    c.deviceNo = r.u16le(1);
    c.marker = r.u8(3);
    c.card = r.bytes(4, cardBytes);
    c.sector = r.u8(4 + cardBytes);
    c.auth = r.u8(5 + cardBytes);
    c.key = r.bytes(6 + cardBytes, kKeySize);
    return c;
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
    return {trailer.left(kKeySize), trailer.mid(kKeySize, 4), trailer.mid(kKeySize + 4, kKeySize)};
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
    ByteReader r(frame);
    SectorReadCommand c;
    static_cast<SectorCommand &>(c) = readSectorHead(r, frame.size() - kSectorHead);
    return c;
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
    ByteReader r(*body);
    SectorWriteCommand c;
    static_cast<SectorCommand &>(c) = readSectorHead(r, kWriteCardSize);
    c.data = r.rest(kSectorHead + kWriteCardSize);
    return c;
}

// ------------------------------------------------------------------ 3A

QByteArray encode(const KeyChangeCommand &c)
{
    ByteWriter w(Kind::KeyChange, kSectorHead + c.card.size() + kTrailerSize + kCommandGuard.size());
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
    const int cardBytes = body->size() - kSectorHead - kTrailerSize;
    ByteReader r(*body);
    KeyChangeCommand c;
    static_cast<SectorCommand &>(c) = readSectorHead(r, cardBytes);
    c.trailer = r.bytes(kSectorHead + cardBytes, kTrailerSize);
    return c;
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
    return frame.size() > kVariant && quint8(frame.at(kVariant)) == kVariantOn ? kActiveReadOn : kActiveReadOff;
}

std::optional<ActiveReadCommand> decodeActiveRead(const QByteArray &frame, FrameFault *fault)
{
    if (!isWhole(frame, Kind::ActiveRead, fault))
        return std::nullopt;
    const quint8 variant = quint8(frame.at(kVariant));
    if (variant != kVariantOff && variant != kVariantOn)
        return faulted<ActiveReadCommand>(fault, FrameFault::UnknownVariant);
    if (frame.size() != neededActiveRead(frame))
        return faulted<ActiveReadCommand>(fault, FrameFault::WrongLength);
    const auto body = guardedBody(frame, fault);
    if (!body)
        return std::nullopt;
    ByteReader r(*body);
    ActiveReadCommand c;
    c.deviceNo = r.u16le(1);
    c.enabled = variant == kVariantOn;
    if (c.enabled) {
        const quint8 sectorByte = r.u8(4);
        c.keyB = (sectorByte & kKeyBFlag) != 0;
        c.sector = quint8(sectorByte & ~kKeyBFlag);
        c.key = r.bytes(5, kKeySize);
    }
    return c;
}

// ------------------------------------------------------------------ C3

QByteArray encode(const SectorDataReport &c)
{
    ByteWriter w(Kind::SectorData, kC3Payload + c.payload.size());
    w.bytes(c.address.bytes()).u16le(c.deviceNo).u16le(c.packet);
    w.u8(c.unitsTotal).u8(c.unitsBefore).u8(c.unitsHere).bytes(c.card).bytes(c.payload);
    return w.take();
}

int neededSectorData(const QByteArray &report)
{
    if (report.size() < kC3Head)
        return kC3Head;
    const int total = quint8(report.at(9));
    const int before = quint8(report.at(10));
    const int here = quint8(report.at(11));
    // Without units of its own and short of completing its transfer, nothing
    // after its counts is read: no payload to append, no line to show.
    if (here == 0 && before < total)
        return kC3Head;
    return kC3Payload + here * kUnitSize;
}

std::optional<SectorDataReport> decodeSectorDataReport(const QByteArray &report, FrameFault *fault)
{
    if (!isWhole(report, Kind::SectorData, fault))
        return std::nullopt;
    return readSectorDataPacket(report);
}

std::optional<SectorDataReport> readSectorDataPacket(const QByteArray &report)
{
    if (kindOf(report) != Kind::SectorData || report.size() < kC3Head)
        return std::nullopt;
    ByteReader r(report);
    SectorDataReport c;
    c.address = Ipv4::fromBytes(report.constData() + 1);
    c.deviceNo = r.u16le(5);
    c.packet = r.u16le(7);
    c.unitsTotal = r.u8(9);
    c.unitsBefore = r.u8(10);
    c.unitsHere = r.u8(11);
    c.card = report.mid(kC3Head, kCardSize);
    if (report.size() > kC3Payload)
        c.payload = r.rest(kC3Payload);
    return c;
}

// ------------------------------------------------------------------ C5

QByteArray encode(const SectorReadReply &c)
{
    ByteWriter w(Kind::SectorReadReply, kReplyHead + c.data.size());
    w.bytes(c.address.bytes()).u16le(c.deviceNo).u8(c.sequence).fixed(c.card, kCardSize);
    w.u8(c.sector).u8(c.result).bytes(c.data);
    return w.take();
}

int neededSectorReadReply(const QByteArray &report)
{
    // The sector's data comes with success only.
    if (report.size() > kResultAt && quint8(report.at(kResultAt)) == SectorResult::kOk)
        return kReplyHead + kUnitSize;
    return kReplyHead;
}

std::optional<SectorReadReply> decodeSectorReadReplyReport(const QByteArray &report, FrameFault *fault)
{
    if (!isWhole(report, Kind::SectorReadReply, fault))
        return std::nullopt;
    ByteReader r(report);
    SectorReadReply c;
    c.address = Ipv4::fromBytes(report.constData() + 1);
    c.deviceNo = r.u16le(5);
    c.sequence = r.u8(7);
    c.card = r.bytes(8, kCardSize);
    c.sector = r.u8(12);
    c.result = r.u8(kResultAt);
    c.data = r.rest(kReplyHead);
    return c;
}

// ------------------------------------------------------------------ CD

QByteArray encode(const SectorWriteReply &c)
{
    ByteWriter w(Kind::SectorWriteReply, kReplyHead + 1 + c.rest.size());
    w.u8(c.command).bytes(c.address.bytes()).u16le(c.deviceNo).u8(c.sequence).fixed(c.card, kCardSize);
    w.u8(c.sector);
    if (c.result)
        w.u8(*c.result).bytes(c.rest);
    return w.take();
}

int neededSectorWriteReply(const QByteArray &report)
{
    // The result follows the head for the commands whose result is read.
    if (report.size() > kAnsweredAt && writeEndingsOf(quint8(report.at(kAnsweredAt))))
        return kReplyHead + 1;
    return kReplyHead;
}

std::optional<SectorWriteReply> decodeSectorWriteReplyReport(const QByteArray &report, FrameFault *fault)
{
    if (!isWhole(report, Kind::SectorWriteReply, fault))
        return std::nullopt;
    ByteReader r(report);
    SectorWriteReply c;
    c.command = r.u8(kAnsweredAt);
    c.address = Ipv4::fromBytes(report.constData() + 2);
    c.deviceNo = r.u16le(6);
    c.sequence = r.u8(8);
    c.card = r.bytes(9, kCardSize);
    c.sector = r.u8(13);
    if (report.size() > kReplyHead) {
        c.result = r.u8(kReplyHead);
        c.rest = r.rest(kReplyHead + 1);
    }
    return c;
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

// ------------------------------------------ what the window shows of them

namespace {

const QString &readLabel()
{
    static const QString label = QStringLiteral("数据解析：读IC卡扇区标识：");
    return label;
}

// The line head: label, kind, the reader's address and device number, the
// packet number when there is one, and the four card bytes.
void writeHead(TextWriter &w, const QString &label, quint8 kind, const Ipv4 &address, quint16 deviceNo,
               const QByteArray &card, const quint16 *packet = nullptr)
{
    LineHead head;
    head.label = &label;
    head.kind = kind;
    head.address = reinterpret_cast<const char *>(address.b.data());
    head.deviceNo = deviceNo;
    if (packet) {
        head.packetShown = LineHead::WithPacket;
        head.packet = *packet;
    }
    head.card = card.constData();
    head.writeTo(w);
}

// The endings of the two replies by result code: 0 success, 12 the card key
// did not open the sector, anything else an error code in hex after the
// text (C5 writes it after a full-width colon, CD after an ASCII one).
struct Endings
{
    const char *success;
    const char *authFailed;
    const char *errorCode;
};

const Endings kReadEndings = {"，读取 %1 扇区数据成功！", "，卡密码认证失败！本次读卡失败！", "，读卡失败，错误代码："};

struct WriteEndings
{
    quint8 command;   // the kind of the command answered, at offset 1
    Endings endings;
};

const WriteEndings kWriteEndings[] = {
    {Kind::KeyChange, {"，更改卡密码成功！", "，卡密码认证失败，更改卡密码失败！", "，更改卡密码失败，错误代码:"}},
    {Kind::SectorWrite, {"，写卡成功！", "，卡密码认证失败，写卡失败！", "，写卡失败，错误代码:"}},
};

const Endings *writeEndingsOf(quint8 command)
{
    for (const WriteEndings &w : kWriteEndings) {
        if (w.command == command)
            return &w.endings;
    }
    return nullptr;
}

QString ending(const Endings &e, quint8 result, int sector = -1)
{
    if (result == SectorResult::kOk) {
        const QString text = QString::fromUtf8(e.success);
        return sector >= 0 ? text.arg(sector) : text;
    }
    if (result == SectorResult::kKeyRefused)
        return QString::fromUtf8(e.authFailed);
    return QString::fromUtf8(e.errorCode) + hex2(result);
}

SectorReport failed()
{
    SectorReport out;
    out.ok = false;
    return out;
}

} // namespace

SectorReport showSectorData(const SectorDataReport &c, QByteArray &transfer)
{
    // The payload, or as much of it as the report holds.
    const int wanted = c.unitsHere * kUnitSize;
    const int held = qMin(c.payload.size(), wanted);
    if (transfer.size() + held > kMaxTransfer) {
        transfer.clear();
        return failed();
    }
    if (held > 0)
        transfer.append(c.payload.constData(), held);
    if (held < wanted)
        return failed();   // a short payload: what it holds is kept, no completion test

    // Payloads are joined in arrival order; byte 10 does not position them.
    if (c.unitsHere + c.unitsBefore < c.unitsTotal)
        return SectorReport();

    if (c.card.size() < kCardSize) {
        transfer.clear();   // a completed transfer leaves nothing behind
        return failed();
    }
    SectorReport out;
    static const QString tail = QStringLiteral("，读卡信息已在扇区数据栏显示！");
    TextWriter line(readLabel().size() + 64 + tail.size());
    writeHead(line, readLabel(), Kind::SectorData, c.address, c.deviceNo, c.card, &c.packet);
    out.line = line.text(tail).take();
    out.hasLine = true;
    out.deviceNo = c.deviceNo;

    const int length = c.unitsTotal * kUnitSize;
    if (transfer.size() < length) {
        transfer.clear();   // a lost or short packet must not lead the next dump
        out.ok = false;
        return out;
    }
    out.data = transfer.left(length);
    out.dump = hexDump(out.data);
    out.hasDump = true;
    transfer.clear();
    return out;
}

SectorReport decodeSectorData(const QByteArray &report, QByteArray &transfer)
{
    // A packet cut short in its payload keeps what it holds in the transfer.
    const std::optional<SectorDataReport> c = readSectorDataPacket(report);
    return c ? showSectorData(*c, transfer) : failed();   // not even its counts: nothing appended
}

SectorReport showSectorReadReply(const SectorReadReply &c)
{
    SectorReport out;
    if (c.result == SectorResult::kOk) {
        // The dump is made before the line: a short success shows nothing.
        if (c.data.size() < kUnitSize)
            return failed();
        out.data = c.data.left(kUnitSize);
        out.dump = hexDump(out.data);
        out.hasDump = true;
    }
    TextWriter line(readLabel().size() + 64 + 20);
    writeHead(line, readLabel(), Kind::SectorReadReply, c.address, c.deviceNo, c.card);
    out.line = line.text(ending(kReadEndings, c.result, c.sector)).take();
    out.hasLine = true;
    out.deviceNo = c.deviceNo;
    out.sector = c.sector;
    out.result = c.result;
    return out;
}

SectorReport decodeSectorReadReply(const QByteArray &report)
{
    const std::optional<SectorReadReply> c = decodeSectorReadReplyReport(report);
    return c ? showSectorReadReply(*c) : failed();
}

SectorReport showSectorWriteReply(const SectorWriteReply &c)
{
    static const QString label = QStringLiteral("数据解析：写IC卡扇区标识：");
    TextWriter line(label.size() + 64 + 20);
    writeHead(line, label, Kind::SectorWriteReply, c.address, c.deviceNo, c.card);
    SectorReport out;
    // Another command byte has no ending, and its result is not read.
    if (const Endings *e = writeEndingsOf(c.command)) {
        if (!c.result)
            return failed();
        line.text(ending(*e, *c.result));
        out.result = *c.result;
    }
    out.line = line.take();
    out.hasLine = true;
    out.deviceNo = c.deviceNo;
    out.command = c.command;
    return out;
}

SectorReport decodeSectorWriteReply(const QByteArray &report)
{
    const std::optional<SectorWriteReply> c = decodeSectorWriteReplyReport(report);
    return c ? showSectorWriteReply(*c) : failed();
}
