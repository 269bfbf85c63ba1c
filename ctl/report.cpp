#include "ctl/report.h"

#include "ctl/common.h"
#include "protocol/cardreports.h"
#include "protocol/discovery.h"
#include "protocol/format.h"
#include "protocol/kinds.h"
#include "protocol/parse.h"
#include "protocol/sectors.h"

#include <QJsonArray>

namespace {

QString fateName(DatagramHandler::Fate fate)
{
    switch (fate) {
    case DatagramHandler::Fate::Dispatched: return QStringLiteral("dispatched");
    case DatagramHandler::Fate::Repeat: return QStringLiteral("repeat");
    case DatagramHandler::Fate::Shown: break;
    }
    return QStringLiteral("shown");
}

} // namespace

QJsonObject reportJson(const QByteArray &datagram, const Destination &from, const ShownDatagram &shown,
                       DatagramHandler::Outcome outcome, const QString &time)
{
    QJsonObject o{{QStringLiteral("type"), QStringLiteral("report")},
                  {QStringLiteral("from"), from.text()},
                  {QStringLiteral("size"), datagram.size()},
                  {QStringLiteral("hex"), hexString(datagram)},
                  {QStringLiteral("fate"), fateName(outcome.fate)},
                  {QStringLiteral("ok"), outcome.ok},
                  {QStringLiteral("lines"), QJsonArray::fromStringList(shown.lines)}};
    if (!time.isEmpty())
        o[QStringLiteral("time")] = time;
    if (datagram.isEmpty())
        return o;
    const quint8 kind = quint8(datagram.at(0));
    o[QStringLiteral("kind")] = hex2(kind);
    if (const KindInfo *info = kindInfo(kind))
        o[QStringLiteral("kind_name")] = QLatin1String(info->name);

    if (outcome.fate != DatagramHandler::Fate::Dispatched)
        return o;
    switch (kind) {
    case Kind::DeviceInfo:
        if (const auto rec = decodeDeviceInfo(datagram))
            o[QStringLiteral("reader")] = recordJson(*rec);
        break;
    case Kind::AddressReport:
        if (const auto address = decodeAddressReport(datagram))
            o[QStringLiteral("address")] = *address;
        break;
    case Kind::IcCard:
    case Kind::IdCard:
    case Kind::IcCardLeave:
    case Kind::IdCardLeave:
        if (const auto c = decodeCardReport(datagram)) {
            const quint32 n = c->cardNumber;
            // The eight hex digits are the bytes as received, the decimal
            // their value low byte first: the window shows both.
            const char bytes[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
            const QByteArray received(bytes, 4);
            o[QStringLiteral("device_no")] = int(c->deviceNo);
            o[QStringLiteral("packet")] = int(c->packet);
            o[QStringLiteral("card")] = hexString(received);
            o[QStringLiteral("card_decimal")] = double(n);
            o[QStringLiteral("hardware_serial")] = hexString(c->hardwareSerial);
            o[QStringLiteral("card_read")] = c->cardRead();
        }
        break;
    case Kind::SectorReadReply:
    case Kind::SectorWriteReply: {
        const SectorReport s = kind == Kind::SectorReadReply ? decodeSectorReadReply(datagram)
                                                              : decodeSectorWriteReply(datagram);
        if (!s.hasLine)
            break;
        o[QStringLiteral("device_no")] = int(s.deviceNo);
        if (kind == Kind::SectorWriteReply)
            o[QStringLiteral("command")] = hex2(s.command);
        if (s.sector >= 0)
            o[QStringLiteral("sector")] = s.sector;
        if (s.result >= 0)
            o[QStringLiteral("result")] = s.result;
        if (!s.data.isEmpty())
            o[QStringLiteral("data")] = hexString(s.data);
        break;
    }
    case Kind::SectorData:
        if (shown.hasSectorData) {
            if (const auto bytes = parseHexInput(shown.sectorData))
                o[QStringLiteral("data")] = hexString(*bytes);
            o[QStringLiteral("transfer_complete")] = true;
        } else {
            o[QStringLiteral("transfer_complete")] = false;
        }
        break;
    default:
        break;
    }
    return o;
}
