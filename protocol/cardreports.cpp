// Card reports C1, D1, CF, DF, their acknowledgement and the automatic reply.
//
//  common head:  0     1..4    5..6     7..8
//               kind  dev IP  dev no   packet no        (numbers little-endian)
//
//  C1:  9 unused  | card 10..13 | hardware serial 14..end   shortest 14
//  D1:  card 9..12 | 13 unused  | hardware serial 14..end   shortest 13 (unused and serial may be absent)
//  CF/DF: 9..10 unused | card 11..14 | hardware serial 15..end   shortest 15
//
//  69:  0     1..8
//      kind  bytes 1..8 of the report answered             exactly 9
#include "protocol/cardreports.h"

#include "protocol/bytereader.h"
#include "protocol/bytewriter.h"
#include "protocol/format.h"
#include "protocol/outputs.h"
#include "protocol/wire.h"

#include <cstring>

namespace {

// Where each kind keeps its fields: the one place the decoder, the encoder
// and the decoded line read them from.
struct KindLayout
{
    quint8 kind;
    const QString *label;
    int unusedOffset;
    int unusedBytes;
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
        {Kind::IcCard, &ic, 9, 1, 10, 14, LineHead::WithPacket},
        {Kind::IdCard, &id, 13, 1, 9, 14, LineHead::WithPacket},
        {Kind::IcCardLeave, &icLeave, 9, 2, 11, 15, LineHead::ColonPacket},
        {Kind::IdCardLeave, &idLeave, 9, 2, 11, 15, LineHead::ColonPacket},
    };
    for (const KindLayout &l : layouts) {
        if (l.kind == kind)
            return &l;
    }
    return nullptr;
}

constexpr int kHeadSize = 9;
constexpr int kCardSize = 4;

// How the decoder into a value of the caller's refuses.
bool refused(FrameFault *out, FrameFault fault)
{
    faulted<CardReport>(out, fault);
    return false;
}

// The automatic reply's text starts with these characters, whose GBK bytes
// are made once: under a flood of card reads the codec cost more than the
// rest of the report together.
const QString &replyHeadText()
{
    static const QString head = QStringLiteral("卡号:");
    return head;
}
const QByteArray &replyHeadGbk()
{
    static const QByteArray head = encodeGbk(replyHeadText()).value_or(QByteArray());
    return head;
}

} // namespace

bool isCardReportKind(quint8 kind)
{
    return layoutOf(kind) != nullptr;
}

bool CardReport::cardRead() const
{
    return kind == Kind::IcCard || kind == Kind::IdCard;
}

QByteArray CardReport::cardBytes() const
{
    const char bytes[kCardSize] = {char(cardNumber & 0xFF), char((cardNumber >> 8) & 0xFF),
                                   char((cardNumber >> 16) & 0xFF), char(cardNumber >> 24)};
    return QByteArray(bytes, kCardSize);
}

quint32 CardReport::numberOf(const QByteArray &cardBytes)
{
    quint32 n = 0;
    for (int i = 0; i < kCardSize && i < cardBytes.size(); ++i)
        n |= quint32(quint8(cardBytes.at(i))) << (8 * i);
    return n;
}

std::optional<CardReport> decodeCardReport(const QByteArray &report, FrameFault *fault)
{
    CardReport c;
    if (!decodeCardReport(report, c, fault))
        return std::nullopt;
    return c;
}

bool decodeCardReport(const QByteArray &report, CardReport &c, FrameFault *fault)
{
    const std::optional<quint8> kind = kindOf(report);
    const KindLayout *layout = kind ? layoutOf(*kind) : nullptr;
    if (!layout)
        return refused(fault, report.isEmpty() ? FrameFault::Empty : FrameFault::UnknownKind);
    if (!isWhole(report, *kind, fault))
        return false;
    ByteReader r(report);
    c.kind = *kind;
    c.deviceNo = r.u16le(5);
    c.packet = r.u16le(7);
    c.cardNumber = r.u32le(layout->cardOffset);
    if (!r.ok())
        return refused(fault, FrameFault::TooShort);
    c.address = Ipv4::fromBytes(report.constData() + 1);
    // Only a D1 may end before its unused byte, and then it has no serial.
    c.endsAtCard = r.size() <= layout->unusedOffset;
    c.unused = 0;
    if (!c.endsAtCard)
        c.unused = layout->unusedBytes == 2 ? r.u16le(layout->unusedOffset) : r.u8(layout->unusedOffset);
    if (!r.ok())
        return refused(fault, FrameFault::TooShort);
    // The serial runs from its offset to the end. resize() keeps the room
    // the serial had (all of it once room was reserved): a listener's report
    // is decoded into again and again.
    const int serial = qMax(0, r.size() - layout->serialOffset);
    c.hardwareSerial.resize(serial);
    if (serial > 0)
        std::memcpy(c.hardwareSerial.data(), report.constData() + layout->serialOffset, size_t(serial));
    return true;
}

QByteArray encode(const CardReport &c)
{
    const KindLayout *layout = layoutOf(c.kind);
    if (!layout)
        return QByteArray();
    QByteArray f(layout->serialOffset + c.hardwareSerial.size(), Qt::Uninitialized);
    f.resize(encodeInto(c, f.data()));
    return f;
}

int encodeInto(const CardReport &c, char *out)
{
    const KindLayout *layout = layoutOf(c.kind);
    if (!layout)
        return 0;
    const auto u16 = [](char *at, quint16 v) {
        at[0] = char(v & 0xFF);
        at[1] = char(v >> 8);
    };
    out[0] = char(c.kind);
    std::memcpy(out + 1, c.address.b.data(), 4);
    u16(out + 5, c.deviceNo);
    u16(out + 7, c.packet);
    u16(out + layout->cardOffset, quint16(c.cardNumber & 0xFFFF));
    u16(out + layout->cardOffset + 2, quint16(c.cardNumber >> 16));
    if (c.endsAtCard && layout->unusedOffset > layout->cardOffset)
        return layout->unusedOffset;
    out[layout->unusedOffset] = char(c.unused & 0xFF);
    if (layout->unusedBytes == 2)
        out[layout->unusedOffset + 1] = char(c.unused >> 8);
    std::memcpy(out + layout->serialOffset, c.hardwareSerial.constData(), size_t(c.hardwareSerial.size()));
    return layout->serialOffset + c.hardwareSerial.size();
}

std::optional<EchoedHeader> readEchoedHeader(const char *data, int size)
{
    if (size != kHeadSize)
        return std::nullopt;
    EchoedHeader h;
    h.kind = quint8(data[0]);
    h.address = Ipv4::fromBytes(data + 1);
    h.deviceNo = quint16(quint8(data[5]) | quint8(data[6]) << 8);
    h.packet = quint16(quint8(data[7]) | quint8(data[8]) << 8);
    return h;
}

std::optional<AutoReply> readAutoReply(const char *data, int size)
{
    const QByteArray &head = replyHeadGbk();
    constexpr int kText = 5;   // kind, device number, beep, delay
    if (size < kText + head.size() + 10 || quint8(data[0]) != Kind::DisplayBeep
        || std::memcmp(data + kText, head.constData(), size_t(head.size())) != 0)
        return std::nullopt;
    AutoReply r;
    r.deviceNo = quint16(quint8(data[1]) | quint8(data[2]) << 8);
    quint64 n = 0;
    for (int i = 0; i < 10; ++i) {
        const char d = data[kText + head.size() + i];
        if (d < '0' || d > '9')
            return std::nullopt;
        n = n * 10 + quint64(d - '0');
    }
    if (n > 0xFFFFFFFFu)
        return std::nullopt;
    r.cardNumber = quint32(n);
    return r;
}

QString cardReportLine(const QByteArray &report)
{
    const std::optional<quint8> kind = kindOf(report);
    const KindLayout *layout = kind ? layoutOf(*kind) : nullptr;
    if (!layout)
        return QString();
    ByteReader r(report);
    LineHead head;
    head.label = layout->label;
    head.kind = *kind;
    (void)r.u32le(1);
    head.address = report.constData() + 1;
    head.deviceNo = r.u16le(5);
    head.packetShown = layout->packetShown;
    head.packet = r.u16le(7);
    const quint32 cardNumber = r.u32le(layout->cardOffset);
    if (!r.ok())
        return QString();
    head.card = report.constData() + layout->cardOffset;
    // The serial runs from its offset to the end; a report that ends before
    // that offset (a D1 of 13 bytes) has an empty serial.
    const int serialLength = r.size() > layout->serialOffset ? r.size() - layout->serialOffset : 0;

    static const QString decimalTag = QStringLiteral(" 转10进制卡号：");
    static const QString serialTag = QStringLiteral("，硬件序列号：");
    TextWriter line(head.capacity() + decimalTag.size() + 10 + serialTag.size() + 2 * serialLength);
    head.writeTo(line);
    line.text(decimalTag).number(cardNumber, 10);
    line.text(serialTag).hex(report.constData() + layout->serialOffset, serialLength);
    return line.take();
}

// ------------------------------------------------------------------ 69

std::optional<Acknowledgement> decodeAcknowledgement(const QByteArray &frame, FrameFault *fault)
{
    if (!isWhole(frame, Kind::Ack, fault))
        return std::nullopt;
    if (frame.size() != kHeadSize)
        return faulted<Acknowledgement>(fault, FrameFault::WrongLength);
    return Acknowledgement{frame.mid(1)};
}

QByteArray encode(const Acknowledgement &ack)
{
    ByteWriter w(Kind::Ack, kHeadSize);
    w.fixed(ack.echoed, kHeadSize - 1);
    return w.take();
}

QByteArray ackFrame(const QByteArray &report)
{
    if (report.size() < kReportHeaderSize)
        return QByteArray();
    // One allocation: every report that is acknowledged passes here.
    QByteArray f(kAckSize, Qt::Uninitialized);
    writeAck(report.constData(), f.data());
    return f;
}

int writeAck(const char *report, char *out)
{
    out[0] = char(Kind::Ack);
    std::memcpy(out + 1, report + 1, kAckSize - 1);
    return kAckSize;
}

// ------------------------------------------------------ the automatic reply

QByteArray autoReplyFrame(quint16 deviceNo, quint8 beepPattern, quint8 displayDelay, quint32 cardNumber,
                          const QString &timeText)
{
    char f[kAutoReplyMaxSize];
    const int size = writeAutoReply(deviceNo, beepPattern, displayDelay, cardNumber, timeText, f, sizeof f);
    return size > 0 ? QByteArray(f, size) : QByteArray();
}

int writeAutoReply(quint16 deviceNo, quint8 beepPattern, quint8 displayDelay, quint32 cardNumber,
                   const QString &timeText, char *out, int capacity)
{
    // The display takes the first 34 characters of the reply text: "卡号:",
    // ten digits, two blanks, the sixteen characters of the time and three
    // of the thirty blanks. Every one of them but 卡号 is ASCII, whose GBK
    // form is the byte itself.
    const QByteArray &head = replyHeadGbk();
    constexpr int kTimeChars = 16;
    bool ascii = timeText.size() == kTimeChars && head.size() == 5;
    for (int i = 0; ascii && i < timeText.size(); ++i)
        ascii = timeText.at(i).unicode() < 0x80;
    if (!ascii) {
        const QByteArray f =
            displayBeepFrame(deviceNo, beepPattern, displayDelay, autoReplyText(cardNumber, timeText)).frame;
        if (f.isEmpty() || f.size() > capacity)
            return 0;
        std::memcpy(out, f.constData(), size_t(f.size()));
        return f.size();
    }

    constexpr int kTextBytes = 5 + 10 + 2 + kTimeChars + 3;
    if (capacity < kDisplayBeepHeadSize + kTextBytes)
        return 0;
    char *p = out + writeDisplayBeepHead(deviceNo, beepPattern, displayDelay, out);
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
    return kDisplayBeepHeadSize + kTextBytes;
}

QString autoReplyText(quint32 cardNumber, const QString &timeText)
{
    const QString &head = replyHeadText();
    static const QString tail(30, QLatin1Char(' '));
    TextWriter text(head.size() + 10 + 2 + timeText.size() + tail.size());
    text.text(head).number(cardNumber, 10).ch(' ').ch(' ').text(timeText).text(tail);
    return text.take();
}
