// What the window shows of the sector reports: the decoded line, and the
// sector data once a C3 transfer is complete or a C5 brings it.
//
// Two guards on the C3 reassembly, because the bytes of a transfer end up
// written back to a card:
//  - a packet that passes the completion test always leaves the transfer empty,
//    also when its line or its dump cannot be built (fewer than byte9*48
//    bytes held, or a report shorter than 16 bytes), so stale bytes never lead
//    the dump of a later transfer;
//  - the transfer never grows beyond 255*48 bytes (the largest transfer a header
//    can announce): an append that would pass that drops the buffer and fails.
#include "protocol/sectorlines.h"

#include "protocol/format.h"

namespace {

constexpr int kMaxTransfer = 255 * kSectorBytes;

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
    // A value made by hand may hold fewer than the four card bytes the head shows.
    const QByteArray four = card.size() >= kSectorCardBytes ? card : card.leftJustified(kSectorCardBytes, '\0');
    head.card = four.constData();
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

// One for each command whose reply carries its result (sectorWriteReplyHasResult()).
struct WriteEndings
{
    quint8 command;   // the kind of the command answered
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

SectorReport sectorDataLine(const SectorDataReport &c, QByteArray &transfer)
{
    // The payload, or as much of it as the report holds.
    const int wanted = c.unitsHere * kSectorBytes;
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

    if (c.card.size() < kSectorCardBytes) {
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

    const int length = c.unitsTotal * kSectorBytes;
    if (transfer.size() < length) {
        transfer.clear();   // a lost or short packet must not lead the next dump
        out.ok = false;
        return out;
    }
    out.data = transfer.left(length);
    out.hasDump = true;
    transfer.clear();
    return out;
}

SectorReport sectorReadReplyLine(const SectorReadReply &c)
{
    SectorReport out;
    if (c.result == SectorResult::kOk) {
        // The dump is made before the line: a short success shows nothing.
        if (c.data.size() < kSectorBytes)
            return failed();
        out.data = c.data.left(kSectorBytes);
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

SectorReport sectorWriteReplyLine(const SectorWriteReply &c)
{
    static const QString label = QStringLiteral("数据解析：写IC卡扇区标识：");
    TextWriter line(label.size() + 64 + 20);
    writeHead(line, label, Kind::SectorWriteReply, c.address, c.deviceNo, c.card);
    SectorReport out;
    // Another command byte has no ending, and its result is not read.
    if (const Endings *e = sectorWriteReplyHasResult(c.command) ? writeEndingsOf(c.command) : nullptr) {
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
