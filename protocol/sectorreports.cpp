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
// Two guards on the C3 reassembly:
//  - a packet that passes the completion test always leaves CardNuff empty,
//    also when its line or its dump cannot be built (fewer than byte9*48
//    bytes held, or a report shorter than 16 bytes), so stale bytes never lead
//    the dump of a later transfer;
//  - CardNuff never grows beyond 255*48 bytes: an append that would pass that
//    drops the buffer and fails.
#include "reports/sectorreports.h"

#include "commands/wire.h"
#include "reports/bytereader.h"
#include "reports/outlet.h"
#include "reports/reportfields.h"

#include <QString>

namespace {

constexpr int kUnitSize = 48;
constexpr int kMaxCardNuff = 255 * kUnitSize;

// Eight hex digits of four bytes in received order.
QString cardHex(ByteReader &r, int offset)
{
    QString out;
    for (char c : r.bytes(offset, 4))
        out += hex2(quint8(c));
    return out;
}

} // namespace

bool handleSectorData(const QByteArray &report, QByteArray &CardNuff, Outlet &out)
{
    ByteReader r(report);
    const int total = r.u8(9);
    const int before = r.u8(10);
    const int here = r.u8(11);
    if (!r.ok())
        return false;   // nothing appended: the payload length is unknown

    // 1. Append the payload, or as much of it as the report holds.
    const int wanted = here * kUnitSize;
    const int held = qBound(0, report.size() - 16, wanted);
    if (CardNuff.size() + held > kMaxCardNuff) {
        CardNuff.clear();   // mend: never grow beyond one full transfer
        return false;
    }
    if (held > 0)
        CardNuff.append(r.bytes(16, held));
    if (held < wanted)
        return false;   // short payload: appended what it holds, no completion test

    // 2. Completion test.
    if (here + before < total)
        return true;

    // 3.1 The decoded line.
    const QString kind = hex2(r.u8(0));
    const QString ip = dotted(r, 1);
    const quint16 deviceNo = r.u16le(5);
    const quint16 packet = r.u16le(7);
    const QString card = cardHex(r, 12);
    if (!r.ok()) {
        CardNuff.clear();   // mend: a completed transfer leaves nothing behind
        return false;
    }
    out.emitEvent(kEventLog, QStringLiteral("数据解析：读IC卡扇区标识：") + kind
                                 + QStringLiteral("，设备IP：") + ip
                                 + QStringLiteral("，机号：") + fiveDigits(deviceNo)
                                 + QStringLiteral("，数据包号：") + QString::number(packet)
                                 + QStringLiteral("，16进制卡号：") + card
                                 + QStringLiteral("，读卡信息已在扇区数据栏显示！"));

    // 3.2 The dump of the first byte9*48 bytes; 3.3 empty CardNuff.
    const int length = total * kUnitSize;
    if (CardNuff.size() < length) {
        CardNuff.clear();   // mend: lost or short packet; do not lead the next dump
        return false;
    }
    const QString dump = hexDump(CardNuff.left(length));
    out.emitEvent(kEventSectorData, dump);
    CardNuff.clear();
    return true;
}

bool handleSectorReadReply(const QByteArray &report, Outlet &out)
{
    ByteReader r(report);
    const QString kind = hex2(r.u8(0));
    const QString ip = dotted(r, 1);
    const quint16 deviceNo = r.u16le(5);
    const QString card = cardHex(r, 8);
    const quint8 sector = r.u8(12);
    const quint8 result = r.u8(13);
    if (!r.ok())
        return false;

    const QString base = QStringLiteral("数据解析：读IC卡扇区标识：") + kind
                         + QStringLiteral("，设备IP：") + ip
                         + QStringLiteral("，机号：") + fiveDigits(deviceNo)
                         + QStringLiteral("，16进制卡号：") + card;

    if (result == 0) {
        const QByteArray data = r.bytes(14, kUnitSize);
        if (!r.ok())
            return false;   // the dump is built before the line: nothing shown
        const QString dump = hexDump(data);
        out.emitEvent(kEventLog, base + QStringLiteral("，读取 ") + QString::number(sector)
                                     + QStringLiteral(" 扇区数据成功！"));
        out.emitEvent(kEventSectorData, dump);
        return true;
    }
    if (result == 12) {
        out.emitEvent(kEventLog, base + QStringLiteral("，卡密码认证失败！本次读卡失败！"));
        return true;
    }
    out.emitEvent(kEventLog, base + QStringLiteral("，读卡失败，错误代码：") + hex2(result));
    return true;
}

bool handleSectorWriteReply(const QByteArray &report, Outlet &out)
{
    ByteReader r(report);
    const QString kind = hex2(r.u8(0));
    const quint8 command = r.u8(1);
    const QString ip = dotted(r, 2);
    const quint16 deviceNo = r.u16le(6);
    const QString card = cardHex(r, 9);
    (void)r.u8(13);   // unused, but a reply is 14 bytes at the least
    if (!r.ok())
        return false;

    QString line = QStringLiteral("数据解析：写IC卡扇区标识：") + kind
                   + QStringLiteral("，设备IP：") + ip
                   + QStringLiteral("，机号：") + fiveDigits(deviceNo)
                   + QStringLiteral("，16进制卡号：") + card;

    if (command == 0x3A || command == 0x3D) {
        const quint8 result = r.u8(14);
        if (!r.ok())
            return false;
        const bool keyChange = command == 0x3A;
        if (result == 0)
            line += keyChange ? QStringLiteral("，更改卡密码成功！") : QStringLiteral("，写卡成功！");
        else if (result == 12)
            line += keyChange ? QStringLiteral("，卡密码认证失败，更改卡密码失败！")
                              : QStringLiteral("，卡密码认证失败，写卡失败！");
        else
            line += (keyChange ? QStringLiteral("，更改卡密码失败，错误代码:")
                               : QStringLiteral("，写卡失败，错误代码:"))
                    + hex2(result);
    }
    out.emitEvent(kEventLog, line);
    return true;
}
