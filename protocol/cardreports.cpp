// Card reports C1, D1, CF, DF and the automatic reply.
//
//  common head:  0     1..4    5..6     7..8
//               kind  dev IP  dev no   packet no        (numbers little-endian)
//
//  C1:  9 unused  | card 10..13 | hardware serial 14..end   shortest 14
//  D1:  card 9..12 | 13 unused  | hardware serial 14..end   shortest 13 (serial may be absent)
//  CF/DF: 9..10 unused | card 11..14 | hardware serial 15..end   shortest 15
#include "protocol/cardreports.h"

#include "protocol/bytereader.h"
#include "protocol/format.h"
#include "protocol/frames.h"
#include "protocol/kinds.h"
#include "protocol/wire.h"

#include <cstring>

namespace {

struct KindLayout
{
    quint8 kind;
    const QString *label;
    int cardOffset;
    int serialOffset;
    LineHead::PacketShown packetShown;   // CF/DF show the packet number as ":%d"
};

const KindLayout *layoutOf(quint8 kind)
{
    static const QString ic = QStringLiteral("数据解析：读IC卡号标识：");
    static const QString id = QStringLiteral("数据解析：读ID卡号标识：");
    static const QString icLeave = QStringLiteral("数据解析：IC卡离开标识：");
    static const QString idLeave = QStringLiteral("数据解析：ID卡离开标识：");
    static const KindLayout layouts[] = {
        {Kind::IcCard, &ic, 10, 14, LineHead::WithPacket},
        {Kind::IdCard, &id, 9, 14, LineHead::WithPacket},
        {Kind::IcCardLeave, &icLeave, 11, 15, LineHead::ColonPacket},
        {Kind::IdCardLeave, &idLeave, 11, 15, LineHead::ColonPacket},
    };
    for (const KindLayout &l : layouts) {
        if (l.kind == kind)
            return &l;
    }
    return nullptr;
}

} // namespace

bool CardReport::cardRead() const
{
    return kind == Kind::IcCard || kind == Kind::IdCard;
}

namespace {

std::optional<CardReport> decode(const QByteArray &report, bool withLine)
{
    ByteReader r(report);
    CardReport c;
    c.kind = r.u8(0);
    if (!r.ok())
        return std::nullopt;
    const KindLayout *layout = layoutOf(c.kind);
    if (!layout)
        return std::nullopt;

    LineHead head;
    head.label = layout->label;
    head.kind = c.kind;
    head.address = report.constData() + 1;
    (void)r.u32le(1);
    c.deviceNo = r.u16le(5);
    head.deviceNo = c.deviceNo;
    head.packetShown = layout->packetShown;
    head.packet = r.u16le(7);
    c.packet = head.packet;
    c.cardNumber = r.u32le(layout->cardOffset);
    if (!r.ok())
        return std::nullopt;
    if (!withLine)
        return c;
    head.card = report.constData() + layout->cardOffset;
    // The serial runs from its offset to the end; a report that ends before
    // that offset (a D1 of 13 bytes) has an empty serial.
    const int serialLength = r.size() > layout->serialOffset ? r.size() - layout->serialOffset : 0;
    if (serialLength > 0)
        c.hardwareSerial = report.mid(layout->serialOffset, serialLength);

    static const QString decimalTag = QStringLiteral(" 转10进制卡号：");
    static const QString serialTag = QStringLiteral("，硬件序列号：");
    TextWriter line(head.capacity() + decimalTag.size() + 10 + serialTag.size() + 2 * serialLength);
    head.writeTo(line);
    line.text(decimalTag).number(c.cardNumber, 10);
    line.text(serialTag).hex(report.constData() + layout->serialOffset, serialLength);
    c.line = line.take();
    return c;
}

} // namespace

std::optional<CardReport> decodeCardReport(const QByteArray &report)
{
    return decode(report, true);
}

std::optional<CardReport> readCardReport(const QByteArray &report)
{
    return decode(report, false);
}

QString cardReportLine(const QByteArray &report)
{
    const std::optional<CardReport> c = decodeCardReport(report);
    return c ? c->line : QString();
}

QByteArray autoReplyFrame(quint16 deviceNo, quint8 beepPattern, quint8 displayDelay, quint32 cardNumber,
                          const QString &timeText)
{
    // The display takes the first 34 characters of the reply text: "卡号:",
    // ten digits, two blanks, the sixteen characters of the time and three
    // of the thirty blanks. Every one of them but 卡号 is ASCII, whose GBK
    // form is the byte itself, and 卡号 is encoded once: under a flood of card
    // reads the codec cost more than the rest of the report together.
    static const QByteArray head = encodeGbk(QStringLiteral("卡号:")).value_or(QByteArray());
    constexpr int kTimeChars = 16;
    bool ascii = timeText.size() == kTimeChars && head.size() == 5;
    for (int i = 0; ascii && i < timeText.size(); ++i)
        ascii = timeText.at(i).unicode() < 0x80;
    if (!ascii)
        return displayBeepFrame(deviceNo, beepPattern, displayDelay, autoReplyText(cardNumber, timeText)).frame;

    QByteArray f(5 + head.size() + 10 + 2 + kTimeChars + 3, Qt::Uninitialized);
    char *p = f.data();
    *p++ = char(Kind::DisplayBeep);
    *p++ = char(deviceNo & 0xFF);
    *p++ = char(deviceNo >> 8);
    *p++ = char(beepPattern);
    *p++ = char(displayDelay);
    std::memcpy(p, head.constData(), size_t(head.size()));
    p += head.size();
    quint32 n = cardNumber;
    for (int i = 9; i >= 0; --i, n /= 10)
        p[i] = char('0' + n % 10);
    p += 10;
    *p++ = ' ';
    *p++ = ' ';
    for (int i = 0; i < kTimeChars; ++i)
        *p++ = char(timeText.at(i).unicode());
    std::memset(p, ' ', 3);
    return f;
}

QString autoReplyText(quint32 cardNumber, const QString &timeText)
{
    static const QString head = QStringLiteral("卡号:");
    static const QString tail(30, QLatin1Char(' '));
    TextWriter text(head.size() + 10 + 2 + timeText.size() + tail.size());
    text.text(head).number(cardNumber, 10).ch(' ').ch(' ').text(timeText).text(tail);
    return text.take();
}
