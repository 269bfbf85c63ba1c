// Card reports C1, D1, CF, DF and the automatic reply.
//
//  common head:  0     1..4    5..6     7..8
//               kind  dev IP  dev no   packet no        (numbers little-endian)
//
//  C1:  9 unused  | card 10..13 | hardware serial 14..end   shortest 14
//  D1:  card 9..12 | 13 unused  | hardware serial 14..end   shortest 13 (serial may be absent)
//  CF/DF: 9..10 unused | card 11..14 | hardware serial 15..end   shortest 15
//
// Order: acknowledge (69) first, then decode; C1/D1 emit event 4 then 2 and
// send the 5A reply; CF/DF emit event 2 then 4 and send nothing more.
#include "reports/cardreports.h"

#include "commands/frames.h"
#include "reports/bytereader.h"
#include "reports/outlet.h"

#include <optional>

namespace {

struct CardReport
{
    quint8 kind = 0;
    quint16 deviceNo = 0;
    quint32 cardNumber = 0;   // the four card bytes read low byte first
    QString line;
};

struct KindLayout
{
    QString label;
    int cardOffset;
    int serialOffset;
    bool colonPacket;   // CF/DF show the packet number as ":%d"
};

std::optional<KindLayout> layoutOf(quint8 kind)
{
    switch (kind) {
    case 0xC1: return KindLayout{QStringLiteral("数据解析：读IC卡号标识："), 10, 14, false};
    case 0xD1: return KindLayout{QStringLiteral("数据解析：读ID卡号标识："), 9, 14, false};
    case 0xCF: return KindLayout{QStringLiteral("数据解析：IC卡离开标识："), 11, 15, true};
    case 0xDF: return KindLayout{QStringLiteral("数据解析：ID卡离开标识："), 11, 15, true};
    default: return std::nullopt;
    }
}

QString hex2(quint8 b)
{
    return QStringLiteral("%1").arg(uint(b), 2, 16, QLatin1Char('0')).toUpper();
}

QString tenDigits(quint32 n)
{
    return QStringLiteral("%1").arg(n, 10, 10, QLatin1Char('0'));
}

std::optional<CardReport> decode(const QByteArray &report)
{
    ByteReader r(report);
    CardReport c;
    c.kind = r.u8(0);
    if (!r.ok())
        return std::nullopt;
    const std::optional<KindLayout> layout = layoutOf(c.kind);
    if (!layout)
        return std::nullopt;

    const quint8 a = r.u8(1), b = r.u8(2), cc = r.u8(3), d = r.u8(4);
    c.deviceNo = r.u16le(5);
    const quint16 packet = r.u16le(7);
    const QByteArray card = r.bytes(layout->cardOffset, 4);
    c.cardNumber = r.u32le(layout->cardOffset);
    if (!r.ok())
        return std::nullopt;
    // The serial runs from its offset to the end; a report that ends before
    // that offset (a D1 of 13 bytes) has an empty serial.
    const QByteArray serial = r.size() > layout->serialOffset ? r.rest(layout->serialOffset) : QByteArray();
    if (!r.ok())
        return std::nullopt;

    QString cardHex;
    for (char ch : card)
        cardHex += hex2(quint8(ch));
    QString serialHex;
    for (char ch : serial)
        serialHex += hex2(quint8(ch));

    c.line = layout->label + hex2(c.kind)
             + QStringLiteral("，设备IP：")
             + QStringLiteral("%1.%2.%3.%4").arg(uint(a)).arg(uint(b)).arg(uint(cc)).arg(uint(d))
             + QStringLiteral("，机号：") + QStringLiteral("%1").arg(uint(c.deviceNo), 5, 10, QLatin1Char('0'))
             + QStringLiteral("，数据包号：") + (layout->colonPacket ? QStringLiteral(":") : QString())
             + QString::number(packet)
             + QStringLiteral("，16进制卡号：") + cardHex
             + QStringLiteral(" 转10进制卡号：") + tenDigits(c.cardNumber)
             + QStringLiteral("，硬件序列号：") + serialHex;
    return c;
}

QString deviceNumberText(quint16 n)
{
    return QStringLiteral("%1").arg(uint(n), 5, 10, QLatin1Char('0'));
}

} // namespace

QString cardReportLine(const QByteArray &report)
{
    const std::optional<CardReport> c = decode(report);
    return c ? c->line : QString();
}

QString autoReplyText(quint32 cardNumber, const QString &timeText)
{
    return QStringLiteral("卡号:") + tenDigits(cardNumber) + QStringLiteral("  ") + timeText
           + QString(30, QLatin1Char(' '));
}

bool SendDispBeep(const QString &DispStr, const Destination &addr, quint16 DevNo,
                  const ReplySettings &settings, Outlet &out)
{
    const FrameResult built = displayBeepFrame(DevNo, settings.beepPattern, settings.displayDelay, DispStr);
    if (!built.ok())
        return false;   // a text that GBK cannot encode: the failure rule
    return sendAndLog(out, built.frame, addr);
}

bool handleCardReport(const QByteArray &report, const Destination &from,
                      const CardReportContext &ctx, Outlet &out)
{
    // 1. Acknowledge before anything of the report is decoded.
    if (!DisableSendAge(report, from, out))
        return false;

    // 2. Decode; a report too short for its kind fails here, after the ack.
    const std::optional<CardReport> c = decode(report);
    if (!c)
        return false;

    const bool cardRead = c->kind == 0xC1 || c->kind == 0xD1;
    if (cardRead) {
        // 3. Device number, then the decoded line.
        out.emitEvent(kEventDeviceNumber, deviceNumberText(c->deviceNo));
        out.emitEvent(kEventLog, c->line);
        // 4. The automatic reply to the report's sender.
        const QString time = ctx.timeText ? ctx.timeText() : get_time();
        return SendDispBeep(autoReplyText(c->cardNumber, time), from, c->deviceNo, ctx.reply, out);
    }
    // Card leave: the decoded line, then the device number; no reply.
    out.emitEvent(kEventLog, c->line);
    out.emitEvent(kEventDeviceNumber, deviceNumberText(c->deviceNo));
    return true;
}
