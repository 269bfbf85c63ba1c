// Datagrams from the network, with their sender, through exactly what the
// listener runs for each one: duplicate suppression, dispatch, every decoder,
// the acknowledgement and the automatic reply. One SharedState serves the whole
// process, so LastBuf and CardNuff carry over from one input to the next, as
// they do from one datagram to the next in the running program.
//
// Input: records separated by "~~~~". A record is one control byte and the
// datagram (cut to the receive buffer, as the socket cuts it).
//
//   control bits 0-1  sender: one of kSenders
//           bits 2-4  socket refusals: 1..3 refuse the sends of this datagram
//                     from the first, second or third on; any other value none
//           bit  5    the operator resets LastBuf first (search, sector commands)
//           bits 6-7  beep pattern and display delay the window shows
//
// Besides the sanitizers' findings, every effect is checked against what the
// protocol allows (see checkEffects), and the log lines, the card reports'
// effects and the automatic reply against plain restatements of their rules
// (the ref* functions), so that a faster rewrite of the same texts cannot
// drift from them. A violation aborts.
#include "reference.h"
#include "roundtrip.h"
#include "net/sharedstate.h"
#include "protocol/devicerecord.h"
#include "protocol/parse.h"
#include "protocol/texts.h"
#include "protocol/format.h"
#include "protocol/wire.h"
#include "testing/dispatch.h"

#include <QByteArrayMatcher>
#include <QTextCodec>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QByteArray kSeparator("~~~~");
constexpr int kMaxCardNuff = 255 * 48;
const QString kTime = QStringLiteral("2024-03-05 09:05");

const Destination kSenders[4] = {
    {QStringLiteral("192.168.1.228"), 39169},
    {QStringLiteral("10.0.0.1"), 1},
    {QStringLiteral("255.255.255.255"), 65535},
    {QStringLiteral("0.0.0.0"), 0},
};

struct ReplySetting
{
    int beep;
    int delay;
};
const ReplySetting kReplySettings[4] = {{0, 20}, {11, 255}, {255, 0}, {5, 1}};

[[noreturn]] void fail(const char *what, const QByteArray &datagram)
{
    std::fprintf(stderr, "invariant broken: %s\ndatagram: %s\n", what, datagram.toHex(' ').constData());
    std::abort();
}

#define EXPECT(cond) \
    do { \
        if (!(cond)) \
            fail(#cond, datagram); \
    } while (0)

bool isCardKind(quint8 kind)
{
    return kind == 0xC1 || kind == 0xD1 || kind == 0xCF || kind == 0xDF;
}

bool isDecodedKind(quint8 kind)
{
    return isCardKind(kind) || kind == 0xF2 || kind == 0xF3 || kind == 0xC3 || kind == 0xC5 || kind == 0xCD;
}

bool isDigits(const QString &text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}

quint16 u16le(const QByteArray &d, int offset)
{
    return quint16(quint8(d.at(offset)) | (quint8(d.at(offset + 1)) << 8));
}

// Plain restatements of the rules, written for clarity rather than speed.

QString refReceiveLine(const Destination &from, const QByteArray &d)
{
    return refEndpointLine("FromIP：", from, d);
}

QString refSendLine(const Destination &to, const QByteArray &frame)
{
    return refEndpointLine("SendTo： ", to, frame);
}

struct RefCardLayout
{
    const char *label;
    int card;
    int serial;
    bool colonPacket;
    int shortest;
};

std::optional<RefCardLayout> refCardLayout(quint8 kind)
{
    switch (kind) {
    case 0xC1: return RefCardLayout{"数据解析：读IC卡号标识：", 10, 14, false, 14};
    case 0xD1: return RefCardLayout{"数据解析：读ID卡号标识：", 9, 14, false, 13};
    case 0xCF: return RefCardLayout{"数据解析：IC卡离开标识：", 11, 15, true, 15};
    case 0xDF: return RefCardLayout{"数据解析：ID卡离开标识：", 11, 15, true, 15};
    default: return std::nullopt;
    }
}

QString refUpperHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

quint32 refCardNumber(const QByteArray &d, int offset)
{
    return quint32(quint8(d.at(offset))) | quint32(quint8(d.at(offset + 1))) << 8
           | quint32(quint8(d.at(offset + 2))) << 16 | quint32(quint8(d.at(offset + 3))) << 24;
}

QString refCardLine(const QByteArray &d, const RefCardLayout &l)
{
    const auto u8 = [&](int i) { return uint(quint8(d.at(i))); };
    return QString::fromUtf8(l.label) + QString::asprintf("%02X", u8(0))
           + QString::fromUtf8("，设备IP：") + QString::asprintf("%u.%u.%u.%u", u8(1), u8(2), u8(3), u8(4))
           + QString::fromUtf8("，机号：") + QString::asprintf("%05u", uint(u16le(d, 5)))
           + QString::fromUtf8("，数据包号：") + (l.colonPacket ? QStringLiteral(":") : QString())
           + QString::asprintf("%u", uint(u16le(d, 7)))
           + QString::fromUtf8("，16进制卡号：") + refUpperHex(d.mid(l.card, 4))
           + QString::fromUtf8(" 转10进制卡号：") + QString::asprintf("%010u", refCardNumber(d, l.card))
           + QString::fromUtf8("，硬件序列号：") + refUpperHex(d.size() > l.serial ? d.mid(l.serial) : QByteArray());
}

// The 5A reply: kind, device number, beep pattern, display delay, then the
// first 34 characters of "卡号:" + ten digits + two blanks + time + thirty
// blanks in GBK.
QByteArray refReply(const QByteArray &d, const RefCardLayout &l, const ReplySetting &reply)
{
    const QString text = (QString::fromUtf8("卡号:") + QString::asprintf("%010u", refCardNumber(d, l.card))
                          + QStringLiteral("  ") + kTime + QString(30, QLatin1Char(' ')))
                           .left(34);
    QByteArray f(1, char(0x5A));
    f += d.mid(5, 2);
    f += char(reply.beep);
    f += char(reply.delay);
    f += QTextCodec::codecForName("GBK")->fromUnicode(text);
    return f;
}

// Everything a new card report does, in order, when sends are refused from
// index failFrom on (-1: never).
QStringList refCardEffects(const QByteArray &d, const Destination &from, const RefCardLayout &l, int failFrom,
                           const ReplySetting &reply)
{
    const auto send = [&](const QByteArray &frame) {
        return QStringList{RecordedEffect{RecordedEffect::Send, 0, {}, frame, from}.describe(),
                           QStringLiteral("line: ") + refSendLine(from, frame)};
    };
    const auto event = [](int code, const QString &text) { return QStringLiteral("event %1: %2").arg(code).arg(text); };
    const QString restart = event(kEventLog, Texts::restartLine());

    if (failFrom == 0)
        return {restart};
    QStringList out = send(QByteArray(1, char(0x69)) + d.mid(1, 8));
    if (d.size() < l.shortest)
        return out << restart;
    const QString deviceNo = QString::asprintf("%05u", uint(u16le(d, 5)));
    if (d.at(0) == char(0xC1) || d.at(0) == char(0xD1)) {
        out << event(kEventDeviceNumber, deviceNo) << event(kEventLog, refCardLine(d, l));
        if (failFrom == 1)
            return out << restart;
        return out + send(refReply(d, l, reply));
    }
    return out << event(kEventLog, refCardLine(d, l)) << event(kEventDeviceNumber, deviceNo);
}

// A device record sent back unedited must make a valid F9 carrying the
// report's own values: the decoder and the F9 builder are inverses.
void checkDeviceRecord(const QString &record, const QByteArray &datagram)
{
    const QStringList fields = record.split(QLatin1Char(','));
    EXPECT(fields.size() == 14);
    const NetParamsResult f9 = netParamsFrame(DeviceRecord::fromFields(fields));
    EXPECT(f9.error.isEmpty());
    const QByteArray &f = f9.frame;
    EXPECT(f.size() == 42);
    EXPECT(f.mid(1, 8) == datagram.mid(1, 8));     // address, mask
    EXPECT(f.mid(9, 10) == datagram.mid(23, 10));  // server address and MAC
    EXPECT(f.mid(19, 10) == datagram.mid(13, 10)); // gateway address and MAC
    EXPECT(f.mid(29, 2) == datagram.mid(11, 2));   // device number
    EXPECT(f.mid(31, 2) == datagram.mid(9, 2));    // port
    EXPECT(f.mid(33, 4) == datagram.mid(35, 4));   // factory serial
    EXPECT(f.endsWith(kCommandGuard));
}

void checkEffects(const QList<RecordedEffect> &effects, const QByteArray &datagram, const Destination &from,
                  const QByteArray &lastBefore, const QByteArray &lastAfter, int cardNuffBefore,
                  int cardNuffAfter, int failFrom, int attempts, const ReplySetting &reply)
{
    EXPECT(effects.size() >= 2);
    EXPECT(effects.at(0).kind == RecordedEffect::Event && effects.at(0).code == kEventTarget);
    EXPECT(effects.at(0).text == from.text());
    EXPECT(effects.at(1).kind == RecordedEffect::Event && effects.at(1).code == kEventLog);
    EXPECT(effects.at(1).text == refReceiveLine(from, datagram));
    EXPECT(lastAfter.size() == kReportHeaderSize);
    EXPECT(cardNuffAfter >= 0 && cardNuffAfter <= kMaxCardNuff);

    if (datagram.size() < kReportHeaderSize) {
        EXPECT(effects.size() == 2);
        EXPECT(lastAfter == lastBefore);
        EXPECT(cardNuffAfter == cardNuffBefore);
        return;
    }
    EXPECT(lastAfter == datagram.left(kReportHeaderSize));

    const quint8 kind = quint8(datagram.at(0));
    const bool repeat = lastBefore == datagram.left(kReportHeaderSize);
    const QList<RecordedEffect> rest = effects.mid(2);
    const QByteArray ack = QByteArray(1, char(0x69)) + datagram.mid(1, 8);

    if (repeat || !(kind == 0xC3))
        EXPECT(cardNuffAfter == cardNuffBefore);

    // Sends and their lines: each successful send is followed by its own send
    // log line and nothing else posts a line; the restart line, if any, is last.
    int sends = 0;
    bool restarted = false;
    for (int i = 0; i < rest.size(); ++i) {
        const RecordedEffect &e = rest.at(i);
        EXPECT(!restarted);
        switch (e.kind) {
        case RecordedEffect::Send: {
            ++sends;
            EXPECT(e.to == from);
            EXPECT(i + 1 < rest.size());
            EXPECT(rest.at(i + 1).kind == RecordedEffect::Line);
            EXPECT(rest.at(i + 1).text == refSendLine(e.to, e.frame));
            const quint8 sent = quint8(e.frame.at(0));
            if (sent == 0x69) {
                EXPECT(e.frame == ack);
                EXPECT(e.frame.size() == 9);
            } else {
                // The automatic reply to a card read: only for a new C1 or D1.
                EXPECT(sent == 0x5A);
                EXPECT(!repeat && (kind == 0xC1 || kind == 0xD1));
                EXPECT(e.frame.size() == 41);
                EXPECT(e.frame.mid(1, 2) == datagram.mid(5, 2));
                EXPECT(quint8(e.frame.at(3)) == quint8(reply.beep));
                EXPECT(quint8(e.frame.at(4)) == quint8(reply.delay));
                EXPECT(decodeGbk(e.frame.mid(5)).startsWith(QStringLiteral("卡号:")));
                EXPECT(decodeGbk(e.frame.mid(5)).endsWith(kTime + QStringLiteral("   ")));
            }
            ++i;   // its line
            break;
        }
        case RecordedEffect::Line:
            fail("a line without its send", datagram);
        case RecordedEffect::Event:
            EXPECT(e.code >= 2 && e.code <= 5);
            switch (e.code) {
            case kEventLog:
                restarted = e.text == Texts::restartLine();
                break;
            case kEventDeviceRow:
                EXPECT(kind == 0xF2 && !repeat);
                checkDeviceRecord(e.text, datagram);
                break;
            case kEventDeviceNumber: {
                EXPECT(!repeat && (isCardKind(kind) || kind == 0xF2));
                EXPECT(e.text.size() == 5 && isDigits(e.text));
                const int offset = kind == 0xF2 ? 11 : 5;
                EXPECT(e.text.toInt() == u16le(datagram, offset));
                break;
            }
            case kEventSectorData: {
                EXPECT(kind == 0xC3 || kind == 0xC5);
                const std::optional<QByteArray> bytes = parseHexInput(e.text);
                EXPECT(bytes && hexDump(*bytes) == e.text);
                EXPECT(bytes->size() % 48 == 0);
                if (kind == 0xC5)
                    EXPECT(*bytes == datagram.mid(14, 48));
                else
                    EXPECT(bytes->size() == quint8(datagram.at(9)) * 48);
                break;
            }
            default:
                break;
            }
            break;
        }
    }
    EXPECT(sends <= 2);
    // A refused send is the end of that datagram: the restart line follows.
    if (failFrom >= 0 && sends > failFrom)
        fail("a send past the refusal", datagram);
    if (failFrom >= 0 && attempts > failFrom)
        EXPECT(restarted);

    if (repeat) {
        // Only the acknowledgement, or the restart line when it was refused.
        if (failFrom == 0)
            EXPECT(rest.size() == 1 && restarted);
        else
            EXPECT(rest.size() == 2 && sends == 1);
        return;
    }
    if (const std::optional<RefCardLayout> layout = refCardLayout(kind)) {
        // Acknowledged before anything of the report is decoded, then exactly
        // what the rules say.
        QStringList got;
        for (const RecordedEffect &e : rest)
            got << e.describe();
        EXPECT(got == refCardEffects(datagram, from, *layout, failFrom, reply));
        return;
    }
    // A new report of any other kind is never acknowledged.
    EXPECT(sends == 0);
    if (!isDecodedKind(kind) || kind == 0xF3)
        EXPECT(rest.isEmpty());
}

void handleRecord(Dispatcher &dispatch, const QByteArray &record)
{
    SharedState &state = dispatch.state;
    if (record.isEmpty())
        return;
    const quint8 control = quint8(record.at(0));
    const QByteArray datagram = record.mid(1, kReceiveBufferSize);
    const Destination &from = kSenders[control & 0x03];
    const int refusal = (control >> 2) & 0x07;
    const int failFrom = refusal >= 1 && refusal <= 3 ? refusal - 1 : -1;
    if (control & 0x20)
        state.resetLastBuf();
    const ReplySetting &reply = kReplySettings[control >> 6];
    state.replyBeepPattern.store(reply.beep);
    state.replyDisplayDelay.store(reply.delay);

    dispatch.refuseFrom = failFrom;
    const QByteArray lastBefore = state.LastBuf;
    const int cardNuffBefore = state.CardNuff.size();

    const Dispatched out = dispatch(datagram, from);

    const QString difference = roundTripDifference(datagram);
    if (!difference.isEmpty())
        fail(qPrintable(difference), datagram);

    EXPECT(out.ok == !(out.effects.size() > 0 && out.effects.last().kind == RecordedEffect::Event
                        && out.effects.last().text == Texts::restartLine()));
    checkEffects(out.received + out.effects, datagram, from, lastBefore, state.LastBuf, cardNuffBefore,
                 state.CardNuff.size(), failFrom, dispatch.tried, reply);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Dispatcher dispatch(kTime);

    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    static const QByteArrayMatcher separator(kSeparator);
    int from = 0;
    while (from <= input.size()) {
        int end = separator.indexIn(input, from);
        if (end < 0)
            end = input.size();
        // A deep copy: the handler keeps header bytes in LastBuf beyond this call.
        handleRecord(dispatch, QByteArray(input.constData() + from, end - from));
        from = end + kSeparator.size();
    }
    return 0;
}
