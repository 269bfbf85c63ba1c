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
    out.code = *code;
    out.kind = kindInfo(*code);
    if (!out.kind) {
        out.fault = FrameFault::UnknownKind;
        return out;
    }
    out.kind->decode(datagram, out);
    return out;
}

void decodeFrame(const QByteArray &datagram, DecodedFrame &into)
{
    const std::optional<quint8> code = kindOf(datagram);
    if (!code || !isCardReportKind(*code)) {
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
    if (decodeCardReport(datagram, *card, &fault))
        into.fault = FrameFault::None;
    else
        into.fault = fault == FrameFault::None ? FrameFault::TooShort : fault;
}

QByteArray encodeFrame(const Frame &frame)
{
    return std::visit([](const auto &f) { return encode(f); }, frame);
}

QString faultText(const DecodedFrame &d)
{
    const QString kind = d.kind ? QStringLiteral("%1 (%2)").arg(kindText(d.kind->code), QLatin1String(d.kind->name))
                                : QString();
    switch (d.fault) {
    case FrameFault::None:
        return QString();
    case FrameFault::Empty:
        return QStringLiteral("Empty datagram: a frame needs at least its kind byte");
    case FrameFault::UnknownKind:
        return d.kind ? QStringLiteral("Not a datagram of kind %1").arg(kind)
                      : QStringLiteral("Unknown kind 0x%1").arg(hex2(quint8(d.code)));
    case FrameFault::TooShort:
        return QStringLiteral("Datagram too short for its kind: %1 needs at least %2 bytes, the datagram has %3")
            .arg(kind).arg(d.kind->shortest).arg(d.size);
    case FrameFault::WrongLength:
        return QStringLiteral("Bytes after the end of the frame: %1 does not take %2 bytes").arg(kind).arg(d.size);
    case FrameFault::NoGuard:
        return QStringLiteral("Command guard is not %1: %2 ends in it").arg(hexDump(kCommandGuard).trimmed(), kind);
    case FrameFault::CountsDisagree:
        return QStringLiteral("%1: its byte counts do not add up to its %2 bytes").arg(kind).arg(d.size);
    case FrameFault::UnknownVariant:
        return QStringLiteral("%1: a byte that chooses its form holds none of them").arg(kind);
    }
    return QString();
}
