#include "ctl/report.h"

#include "ctl/output.h"
#include "protocol/codec.h"
#include "protocol/format.h"
#include "protocol/parse.h"
#include "protocol/sectorlines.h"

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
    const DecodedFrame decoded = decodeFrame(datagram);
    if (decoded.code < 0) {
        o[QStringLiteral("ok")] = false;
        o[QStringLiteral("error")] = faultText(decoded);
        return o;
    }
    o[QStringLiteral("kind")] = kindText(quint8(decoded.code));
    if (decoded.kind)
        o[QStringLiteral("kind_name")] = QLatin1String(decoded.kind->name);
    if (!decoded.ok()) {
        // Too short for its kind, or no kind at all: said in the dissector's words.
        o[QStringLiteral("ok")] = false;
        o[QStringLiteral("error")] = faultText(decoded);
    }
    if (outcome.fate != DatagramHandler::Fate::Dispatched || !decoded.ok())
        return o;

    const auto sectorReply = [&o](const SectorReport &s, const SectorWriteReply *cd) {
        if (!s.hasLine)
            return;
        o[QStringLiteral("device_no")] = int(s.deviceNo);
        if (cd)
            o[QStringLiteral("command")] = kindText(cd->command);
        if (s.sector >= 0)
            o[QStringLiteral("sector")] = s.sector;
        if (s.result >= 0)
            o[QStringLiteral("result")] = s.result;
        if (!s.data.isEmpty())
            o[QStringLiteral("data")] = hexString(s.data);
    };
    std::visit(Overloaded{
                   [&](const DeviceInfoReport &r) { o[QStringLiteral("reader")] = recordJson(deviceRecord(r)); },
                   [&](const AddressReport &r) { o[QStringLiteral("address")] = r.address.text(); },
                   [&](const CardReport &c) {
                       // The eight hex digits are the bytes as received, the decimal
                       // their value low byte first: the window shows both.
                       o[QStringLiteral("device_no")] = int(c.deviceNo);
                       o[QStringLiteral("packet")] = int(c.packet);
                       o[QStringLiteral("card")] = hexString(c.cardBytes());
                       o[QStringLiteral("card_decimal")] = double(c.cardNumber);
                       o[QStringLiteral("hardware_serial")] = hexString(c.hardwareSerial);
                       o[QStringLiteral("card_read")] = c.cardRead();
                   },
                   [&](const SectorReadReply &r) { sectorReply(sectorReadReplyLine(r), nullptr); },
                   [&](const SectorWriteReply &r) { sectorReply(sectorWriteReplyLine(r), &r); },
                   [&](const SectorDataReport &) {
                       // Only the dump shown for it holds a joined transfer.
                       o[QStringLiteral("transfer_complete")] = shown.hasSectorData;
                       if (shown.hasSectorData)
                           if (const auto bytes = parseHexInput(shown.sectorData))
                               o[QStringLiteral("data")] = hexString(*bytes);
                   },
                   [](const auto &) {},
               },
               decoded.frame);
    return o;
}
