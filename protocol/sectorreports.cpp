// Sector reports C3, C5 and CD. Numbers little-endian.
//
//  C3:  0     1..4    5..6    7..8    9       10       11       12..15   16 .. 16+48*b11-1
//      kind  dev IP  dev no  packet  units   units    units    card     payload
//                                    total   before   here     (hex)    (appended to CardNuff)
//  C5:  0     1..4    5..6    7       8..11   12      13      14..61
//      kind  dev IP  dev no  unused  card    sector  result  sector data (result 0 only)
//  CD:  0     1       2..5    6..7    8       9..12   13      14
//      kind  cmd     dev IP  dev no  unused  card    unused  result (cmd 3A/3D only)
//
// Shortest: C3 12 to be looked at, 16 + payload to complete; C5 62 for result 0,
// else 14; CD 15 for cmd 3A/3D, else 14.
//
// Two guards on the C3 reassembly, because the bytes in CardNuff end up
// written back to a card:
//  - a packet that passes the completion test always leaves CardNuff empty,
//    also when its line or its dump cannot be built (fewer than byte9*48
//    bytes held, or a report shorter than 16 bytes), so stale bytes never lead
//    the dump of a later transfer;
//  - CardNuff never grows beyond 255*48 bytes (the largest transfer a header
//    can announce): an append that would pass that drops the buffer and fails.
#include "protocol/sectorreports.h"

#include "protocol/bytereader.h"
#include "protocol/format.h"
#include "protocol/kinds.h"
#include "protocol/wire.h"

namespace {

constexpr int kUnitSize = 48;
constexpr int kMaxCardNuff = 255 * kUnitSize;

const QString &readLabel()
{
    static const QString label = QStringLiteral("数据解析：读IC卡扇区标识：");
    return label;
}

// The line head of a report whose reader address, device number and card
// number sit at the given offsets; nothing when the report is too short.
bool writeHead(TextWriter &w, ByteReader &r, const QByteArray &report, const QString &label, int addressAt,
               int deviceAt, int packetAt, int cardAt)
{
    LineHead head;
    head.label = &label;
    head.kind = r.u8(0);
    (void)r.u32le(addressAt);
    head.deviceNo = r.u16le(deviceAt);
    if (packetAt >= 0) {
        head.packetShown = LineHead::WithPacket;
        head.packet = r.u16le(packetAt);
    }
    (void)r.u32le(cardAt);
    if (!r.ok())
        return false;
    head.address = report.constData() + addressAt;
    head.card = report.constData() + cardAt;
    head.writeTo(w);
    return true;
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
    if (result == 0) {
        const QString text = QString::fromUtf8(e.success);
        return sector >= 0 ? text.arg(sector) : text;
    }
    if (result == 12)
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

SectorReport decodeSectorData(const QByteArray &report, QByteArray &CardNuff)
{
    ByteReader r(report);
    const int total = r.u8(9);
    const int before = r.u8(10);
    const int here = r.u8(11);
    if (!r.ok())
        return failed();   // nothing appended: the payload length is unknown

    // The payload, or as much of it as the report holds.
    const int wanted = here * kUnitSize;
    const int held = qBound(0, report.size() - 16, wanted);
    if (CardNuff.size() + held > kMaxCardNuff) {
        CardNuff.clear();
        return failed();
    }
    if (held > 0)
        CardNuff.append(r.bytes(16, held));
    if (held < wanted)
        return failed();   // a short payload: what it holds is kept, no completion test

    // Payloads are joined in arrival order; byte 10 does not position them.
    if (here + before < total)
        return SectorReport();

    SectorReport out;
    static const QString ending = QStringLiteral("，读卡信息已在扇区数据栏显示！");
    TextWriter line(readLabel().size() + 64 + ending.size());
    if (!writeHead(line, r, report, readLabel(), 1, 5, 7, 12)) {
        CardNuff.clear();   // a completed transfer leaves nothing behind
        return failed();
    }
    out.line = line.text(ending).take();
    out.hasLine = true;
    out.deviceNo = r.u16le(5);

    const int length = total * kUnitSize;
    if (CardNuff.size() < length) {
        CardNuff.clear();   // a lost or short packet must not lead the next dump
        out.ok = false;
        return out;
    }
    out.data = CardNuff.left(length);
    out.dump = hexDump(out.data);
    out.hasDump = true;
    CardNuff.clear();
    return out;
}

SectorReport decodeSectorReadReply(const QByteArray &report)
{
    ByteReader r(report);
    TextWriter line(readLabel().size() + 64 + 20);
    const quint8 sector = r.u8(12);
    const quint8 result = r.u8(13);
    if (!r.ok() || !writeHead(line, r, report, readLabel(), 1, 5, -1, 8))
        return failed();

    SectorReport out;
    if (result == 0) {
        // The dump is made before the line: a short success shows nothing.
        const QByteArray data = r.bytes(14, kUnitSize);
        if (!r.ok())
            return failed();
        out.dump = hexDump(data);
        out.hasDump = true;
        out.data = data;
    }
    out.line = line.text(ending(kReadEndings, result, sector)).take();
    out.hasLine = true;
    out.deviceNo = r.u16le(5);
    out.sector = sector;
    out.result = result;
    return out;
}

SectorReport decodeSectorWriteReply(const QByteArray &report)
{
    static const QString label = QStringLiteral("数据解析：写IC卡扇区标识：");
    ByteReader r(report);
    TextWriter line(label.size() + 64 + 20);
    const quint8 command = r.u8(1);
    (void)r.u8(13);   // unused, but a reply is 14 bytes at the least
    if (!r.ok() || !writeHead(line, r, report, label, 2, 6, -1, 9))
        return failed();

    SectorReport out;
    // Another command byte has no ending, and its result is not read.
    if (const Endings *e = writeEndingsOf(command)) {
        const quint8 result = r.u8(14);
        if (!r.ok())
            return failed();
        line.text(ending(*e, result));
        out.result = result;
    }
    out.line = line.take();
    out.hasLine = true;
    out.deviceNo = r.u16le(6);
    out.command = command;
    return out;
}
