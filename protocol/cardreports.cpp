// Card reports C1, D1, CF, DF, their acknowledgement and the automatic reply.
//
//  head (reporthead.h):  0     1..4    5..6     7..8
//                       kind  dev IP  dev no   packet no        (numbers little-endian)
//
//  C1:  9 unused  | card 10..13 | hardware serial 14..end   shortest 14
//  D1:  card 9..12 | 13 unused  | hardware serial 14..end   shortest 13 (unused and serial may be absent)
//  CF/DF: 9..10 unused | card 11..14 | hardware serial 15..end   shortest 15
//
//  69:  0     1..8
//      kind  bytes 1..8 of the report answered             exactly 9
//
//  The automatic reply is a 5A (outputs.h) whose text is autoReplyText().
#include "protocol/cardreports.h"

#include "protocol/bytereader.h"
#include "protocol/bytewriter.h"
#include "protocol/format.h"
#include "protocol/outputs.h"
#include "protocol/reporthead.h"
#include "protocol/wire.h"

#include <cstring>

namespace {

// The order in which each kind keeps its fields after the head: the one
// place the decoder, the encoder and the decoded line take them from.
struct KindLayout
{
    quint8 kind;
    const QString *label;
    bool cardFirst;     // D1: the card, then the unused byte; the others the other way round
    int unusedBytes;
    LineHead::PacketShown packetShown;   // CF/DF show the packet number as ":%d"
};

const KindLayout *layoutOf(quint8 kind)
{
    static const QString ic = QStringLiteral("数据解析：读IC卡号标识：");
    static const QString id = QStringLiteral("数据解析：读ID卡号标识：");
    static const QString icLeave = QStringLiteral("数据解析：IC卡离开标识：");
    static const QString idLeave = QStringLiteral("数据解析：ID卡离开标识：");
    static const KindLayout layouts[] = {
        {Kind::IcCard, &ic, false, 1, LineHead::WithPacket},
        {Kind::IdCard, &id, true, 1, LineHead::WithPacket},
        {Kind::IcCardLeave, &icLeave, false, 2, LineHead::ColonPacket},
        {Kind::IdCardLeave, &idLeave, false, 2, LineHead::ColonPacket},
    };
    for (const KindLayout &l : layouts) {
        if (l.kind == kind)
            return &l;
    }
    return nullptr;
}

constexpr int kCardSize = 4;
constexpr int kCardDigits = 10;   // the automatic reply's decimal card number

template<typename Writer>
void writeUnused(Writer &w, const KindLayout &l, quint16 unused)
{
    if (l.unusedBytes == 2)
        w.u16le(unused);
    else
        w.u8(quint8(unused));
}

// Everything after the kind byte; the encoder's and encodeInto()'s.
template<typename Writer>
void writeCardReport(Writer &w, const KindLayout &l, const CardReport &c)
{
    writeReportHead(w, c);
    if (l.cardFirst) {
        w.u32le(c.cardNumber);
        if (c.endsAtCard)
            return;
        writeUnused(w, l, c.unused);
    } else {
        writeUnused(w, l, c.unused);
        w.u32le(c.cardNumber);
    }
    w.bytes(c.hardwareSerial);
}

// The fields between the head and the serial, which then starts at the
// cursor; where the card's four bytes lie.
const char *readCardFields(ByteReader &r, const KindLayout &l, CardReport &c)
{
    c.unused = 0;
    c.endsAtCard = false;
    const char *card = nullptr;
    if (l.cardFirst) {
        card = r.here();
        c.cardNumber = r.u32le();
        // Only a D1 may end with its card, and then it has no serial.
        c.endsAtCard = r.ok() && r.remaining() == 0;
        if (!c.endsAtCard)
            c.unused = r.u8();
    } else {
        c.unused = l.unusedBytes == 2 ? r.u16le() : r.u8();
        card = r.here();
        c.cardNumber = r.u32le();
    }
    return card;
}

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

bool isCardReadKind(quint8 kind)
{
    return kind == Kind::IcCard || kind == Kind::IdCard;
}

bool CardReport::cardRead() const
{
    return isCardReadKind(kind);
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
    ByteReader r = ByteReader::afterKind(report);
    c.kind = *kind;
    readReportHead(r, c);
    readCardFields(r, *layout, c);
    // The serial runs to the end. Its room stays (all of it once room was
    // reserved): a listener's report is decoded into again and again.
    r.restInto(c.hardwareSerial);
    return r.ok() || refused(fault, FrameFault::TooShort);
}

QByteArray encode(const CardReport &c)
{
    const KindLayout *layout = layoutOf(c.kind);
    if (!layout)
        return QByteArray();
    ByteWriter w(c.kind, kReportHeaderSize + kCardSize + layout->unusedBytes + c.hardwareSerial.size());
    writeCardReport(w, *layout, c);
    return w.take();
}

int encodeInto(const CardReport &c, char *out)
{
    const KindLayout *layout = layoutOf(c.kind);
    if (!layout)
        return 0;
    RoomWriter w(c.kind, out);
    writeCardReport(w, *layout, c);
    return w.size();
}

std::optional<EchoedHeader> readEchoedHeader(const char *data, int size)
{
    if (size != kReportHeaderSize)
        return std::nullopt;
    ByteReader r(data, size);
    EchoedHeader h;
    h.kind = r.u8();
    readReportHead(r, h);
    return h;
}

std::optional<AutoReply> readAutoReply(const char *data, int size)
{
    const std::optional<DisplayBeepView> v = viewDisplayBeep(data, size);
    const QByteArray &head = replyHeadGbk();
    if (!v || v->textSize < head.size() + kCardDigits
        || std::memcmp(v->text, head.constData(), size_t(head.size())) != 0)
        return std::nullopt;
    quint64 n = 0;
    for (int i = 0; i < kCardDigits; ++i) {
        const char d = v->text[head.size() + i];
        if (d < '0' || d > '9')
            return std::nullopt;
        n = n * 10 + quint64(d - '0');
    }
    if (n > 0xFFFFFFFFu)
        return std::nullopt;
    return AutoReply{v->deviceNo, quint32(n)};
}

QString cardReportLine(const QByteArray &report)
{
    const std::optional<quint8> kind = kindOf(report);
    const KindLayout *layout = kind ? layoutOf(*kind) : nullptr;
    if (!layout)
        return QString();
    ByteReader r = ByteReader::afterKind(report);
    LineHead head;
    head.label = layout->label;
    head.kind = *kind;
    head.address = r.here();
    head.packetShown = layout->packetShown;
    CardReport c;
    readReportHead(r, c);
    head.deviceNo = c.deviceNo;
    head.packet = c.packet;
    head.card = readCardFields(r, *layout, c);
    if (!r.ok())
        return QString();
    // The serial runs to the end; a D1 that ends with its card has none.
    const char *serial = r.here();
    const int serialLength = r.remaining();

    static const QString decimalTag = QStringLiteral(" 转10进制卡号：");
    static const QString serialTag = QStringLiteral("，硬件序列号：");
    TextWriter line(head.capacity() + decimalTag.size() + kCardDigits + serialTag.size() + 2 * serialLength);
    head.writeTo(line);
    line.text(decimalTag).number(c.cardNumber, 10);
    line.text(serialTag).hex(serial, serialLength);
    return line.take();
}

// ------------------------------------------------------------------ 69

namespace {

constexpr int kEchoed = kAckSize - 1;

// Its one layout, for the encoder and for writeAck(): the kind, then the
// echoed bytes (cut or filled up with zeros to eight).
template<typename Writer>
int writeAcknowledgement(Writer &w, const char *echoed, int count)
{
    w.fixed(echoed, count, kEchoed);
    return w.size();
}

} // namespace

std::optional<Acknowledgement> decodeAcknowledgement(const QByteArray &frame, FrameFault *fault)
{
    if (!isWhole(frame, Kind::Ack, fault))
        return std::nullopt;
    if (frame.size() != kAckSize)
        return faulted<Acknowledgement>(fault, FrameFault::WrongLength);
    ByteReader r = ByteReader::afterKind(frame);
    Acknowledgement ack{r.bytes(kEchoed)};
    return readValue(r, std::move(ack), fault);
}

QByteArray encode(const Acknowledgement &ack)
{
    ByteWriter w(Kind::Ack, kAckSize);
    writeAcknowledgement(w, ack.echoed.constData(), ack.echoed.size());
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
    RoomWriter w(Kind::Ack, out);
    return writeAcknowledgement(w, report + 1, kEchoed);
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

    constexpr int kTextBytes = 5 + kCardDigits + 2 + kTimeChars + 3;
    if (capacity < kDisplayBeepHeadSize + kTextBytes)
        return 0;
    RoomWriter w(Kind::DisplayBeep, out);
    writeDisplayBeepHead(w, deviceNo, beepPattern, displayDelay).bytes(head);
    char *digits = w.reserve(kCardDigits);
    quint32 n = cardNumber;
    for (int i = kCardDigits - 1; i >= 0; --i, n /= 10)
        digits[i] = char('0' + n % 10);
    w.repeated(' ', 2);
    char *time = w.reserve(kTimeChars);
    for (int i = 0; i < kTimeChars; ++i)
        time[i] = char(timeText.at(i).unicode());
    w.repeated(' ', 3);
    return w.size();
}

QString autoReplyText(quint32 cardNumber, const QString &timeText)
{
    const QString &head = replyHeadText();
    static const QString tail(30, QLatin1Char(' '));
    TextWriter text(head.size() + kCardDigits + 2 + timeText.size() + tail.size());
    text.text(head).number(cardNumber, 10).ch(' ').ch(' ').text(timeText).text(tail);
    return text.take();
}
