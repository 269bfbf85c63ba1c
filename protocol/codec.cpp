/*
 * Turns a datagram into a frame value through the table of kinds, turns a frame back into bytes,
 * and words a decoding fault. The first byte selects the kind, whose own decoder then fills in the
 * frame or the fault. The second decodeFrame() handles card reports itself and passes everything
 * else to the first. Fault texts are patterns whose place holders faultText() fills from the
 * decoded value.
 */
#include "protocol/codec.h"

#include "protocol/format.h"
#include "protocol/wire.h"

DecodedFrame decodeFrame(const QByteArray &datagram)
{
    DecodedFrame out;
    out.size = datagram.size();
    const std::optional<quint8> code = kindOf(datagram);
    if (!code) {
        out.fault = FrameFault::Empty;
        return out;
    }
    // Stored before the lookup, so that faultText() can still name a byte that is no kind.
    out.code = *code;
    out.kind = kindInfo(*code);
    if (!out.kind) {
        out.fault = FrameFault::UnknownKind;
        return out;
    }
    out.kind->decode(datagram, out);
    // Other faults leave needed at 0; their patterns have no place for it.
    if (out.fault == FrameFault::TooShort || out.fault == FrameFault::WrongLength)
        out.needed = neededLength(*out.kind, datagram);
    return out;
}

void decodeFrame(const QByteArray &datagram, DecodedFrame &into)
{
    const std::optional<quint8> code = kindOf(datagram);
    if (!code || !isCardReportKind(*code)) {
        // This replaces the whole value, so a card report's reserved serial is lost here and the
        // next card report reserves again.
        into = decodeFrame(datagram);
        return;
    }
    into.size = datagram.size();
    into.code = *code;
    into.kind = kindInfo(*code);
    CardReport *card = std::get_if<CardReport>(&into.frame);
    if (!card) {
        card = &into.frame.emplace<CardReport>();
        // Room for the serial of any datagram: it is never allocated again.
        card->hardwareSerial.reserve(kReceiveBufferSize);
    }
    FrameFault fault = FrameFault::None;
    // Left over from the datagram before unless reset: the value is reused and the card decoder
    // sets neither.
    into.cut = false;
    into.needed = 0;
    if (decodeCardReport(datagram, *card, &fault))
        into.fault = FrameFault::None;
    else
        into.fault = fault == FrameFault::None ? FrameFault::TooShort : fault;
    if (into.fault == FrameFault::TooShort || into.fault == FrameFault::WrongLength)
        into.needed = neededLength(*into.kind, datagram);
}

QByteArray encodeFrame(const Frame &frame)
{
    // Each type in Frame needs its own encode() overload, or this does not compile.
    return std::visit([](const auto &f) { return encode(f); }, frame);
}

QString kindLabel(const KindInfo &kind)
{
    return QStringLiteral("%1 (%2)").arg(kindText(kind.code), QLatin1String(kind.name));
}

QString faultPattern(FrameFault fault)
{
    // Each starts with what Wireshark files the fault under, then a colon
    // and what it says of this datagram.
    switch (fault) {
    case FrameFault::None:
        break;
    case FrameFault::Empty:
        return QStringLiteral("Empty datagram: a frame needs at least its kind byte");
    case FrameFault::UnknownKind:
        return QStringLiteral("Unknown kind 0x%1");
    case FrameFault::TooShort:
        return QStringLiteral("Datagram too short for its kind: %1 needs at least %2 bytes, the datagram has %3");
    case FrameFault::WrongLength:
        return QStringLiteral("Bytes after the end of the frame: %1 takes only %2 of the datagram's %3 bytes");
    case FrameFault::NoGuard:
        return QStringLiteral("Command guard missing: %1 must end in ") + hexDump(kCommandGuard).trimmed();
    case FrameFault::UnknownVariant:
        return QStringLiteral("Unknown form of its kind: the byte that chooses the form of %1 names none");
    }
    return QString();
}

QString faultText(const DecodedFrame &d)
{
    // Literal replacement, as the dissector does it: nothing else in the
    // words is taken for a place holder.
    QString text = faultPattern(d.fault);
    // An unknown kind gives only its two digits, since the pattern already has the 0x; an empty
    // datagram (code -1) gives nothing.
    const QString kind = d.kind ? kindLabel(*d.kind) : d.code >= 0 ? hex2(quint8(d.code)) : QString();
    text.replace(QLatin1String("%1"), kind);
    text.replace(QLatin1String("%2"), QString::number(d.needed));
    text.replace(QLatin1String("%3"), QString::number(d.size));
    return text;
}
