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

#include "commands/builders.h"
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
    const QString *label;
    int cardOffset;
    int serialOffset;
    bool colonPacket;   // CF/DF show the packet number as ":%d"
};

const KindLayout *layoutOf(quint8 kind)
{
    static const QString ic = QStringLiteral("数据解析：读IC卡号标识：");
    static const QString id = QStringLiteral("数据解析：读ID卡号标识：");
    static const QString icLeave = QStringLiteral("数据解析：IC卡离开标识：");
    static const QString idLeave = QStringLiteral("数据解析：ID卡离开标识：");
    static const KindLayout c1{&ic, 10, 14, false};
    static const KindLayout d1{&id, 9, 14, false};
    static const KindLayout cf{&icLeave, 11, 15, true};
    static const KindLayout df{&idLeave, 11, 15, true};
    switch (kind) {
    case 0xC1: return &c1;
    case 0xD1: return &d1;
    case 0xCF: return &cf;
    case 0xDF: return &df;
    default: return nullptr;
    }
}

// Every decoded line and reply text is built in place, in one allocation:
// under a flood of card reads the texts cost more than anything but the
// sends, and QString::arg() chains allocate at every step.
class LineWriter
{
public:
    explicit LineWriter(int capacity) { m_text.reserve(capacity); }

    LineWriter &text(const QString &s) { m_text.append(s); return *this; }
    LineWriter &ch(char c) { m_text.append(QLatin1Char(c)); return *this; }
    // Upper-case "%02X" of each byte, no separator.
    LineWriter &hex(const char *bytes, int count)
    {
        static const char digits[] = "0123456789ABCDEF";
        for (int i = 0; i < count; ++i) {
            const auto b = quint8(bytes[i]);
            m_text.append(QLatin1Char(digits[b >> 4]));
            m_text.append(QLatin1Char(digits[b & 0x0F]));
        }
        return *this;
    }
    // Decimal, zero-padded to at least `width` digits ("%0*u").
    LineWriter &number(quint32 n, int width = 1)
    {
        char digits[16];
        int count = 0;
        do {
            digits[count++] = char('0' + n % 10);
            n /= 10;
        } while (n);
        for (int i = count; i < width; ++i)
            m_text.append(QLatin1Char('0'));
        while (count)
            m_text.append(QLatin1Char(digits[--count]));
        return *this;
    }
    QString take() { return std::move(m_text); }

private:
    QString m_text;
};

std::optional<CardReport> decode(const QByteArray &report)
{
    ByteReader r(report);
    CardReport c;
    c.kind = r.u8(0);
    if (!r.ok())
        return std::nullopt;
    const KindLayout *layout = layoutOf(c.kind);
    if (!layout)
        return std::nullopt;

    const quint8 a = r.u8(1), b = r.u8(2), cc = r.u8(3), d = r.u8(4);
    c.deviceNo = r.u16le(5);
    const quint16 packet = r.u16le(7);
    c.cardNumber = r.u32le(layout->cardOffset);
    if (!r.ok())
        return std::nullopt;
    // The serial runs from its offset to the end; a report that ends before
    // that offset (a D1 of 13 bytes) has an empty serial.
    const int serialLength = r.size() > layout->serialOffset ? r.size() - layout->serialOffset : 0;

    static const QString ipTag = QStringLiteral("，设备IP：");
    static const QString deviceTag = QStringLiteral("，机号：");
    static const QString packetTag = QStringLiteral("，数据包号：");
    static const QString hexTag = QStringLiteral("，16进制卡号：");
    static const QString decimalTag = QStringLiteral(" 转10进制卡号：");
    static const QString serialTag = QStringLiteral("，硬件序列号：");
    LineWriter line(layout->label->size() + 2 + ipTag.size() + 15 + deviceTag.size() + 5 + packetTag.size() + 6
                    + hexTag.size() + 8 + decimalTag.size() + 10 + serialTag.size() + 2 * serialLength);
    line.text(*layout->label).hex(report.constData(), 1);
    line.text(ipTag).number(a).ch('.').number(b).ch('.').number(cc).ch('.').number(d);
    line.text(deviceTag).number(c.deviceNo, 5);
    line.text(packetTag);
    if (layout->colonPacket)
        line.ch(':');
    line.number(packet);
    line.text(hexTag).hex(report.constData() + layout->cardOffset, 4);
    line.text(decimalTag).number(c.cardNumber, 10);
    line.text(serialTag).hex(report.constData() + layout->serialOffset, serialLength);
    c.line = line.take();
    return c;
}

QString deviceNumberText(quint16 n)
{
    return LineWriter(5).number(n, 5).take();
}

} // namespace

QString cardReportLine(const QByteArray &report)
{
    const std::optional<CardReport> c = decode(report);
    return c ? c->line : QString();
}

QString autoReplyText(quint32 cardNumber, const QString &timeText)
{
    static const QString head = QStringLiteral("卡号:");
    static const QString tail(30, QLatin1Char(' '));
    LineWriter text(head.size() + 10 + 2 + timeText.size() + tail.size());
    text.text(head).number(cardNumber, 10).ch(' ').ch(' ').text(timeText).text(tail);
    return text.take();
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
        OutputSettings shown;
        shown.beepPattern = ctx.reply.beepPattern;
        shown.displayDelay = ctx.reply.displayDelay;
        // A text GBK cannot encode falls under the failure rule like a failed send.
        return SendDispBeep(autoReplyText(c->cardNumber, time), from, c->deviceNo, shown, out).sent;
    }
    // Card leave: the decoded line, then the device number; no reply.
    out.emitEvent(kEventLog, c->line);
    out.emitEvent(kEventDeviceNumber, deviceNumberText(c->deviceNo));
    return true;
}
