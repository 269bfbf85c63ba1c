/*
 * Renders one handled datagram as printed lines or as a JSON object. Both forms walk the effects
 * of the record in order and take their wording from it; the decoded frame adds the reader's name,
 * the typed values and the fault text. The JSON form fills its object in stages and returns as
 * soon as a stage rules out the next, so the typed values appear only for a dispatched frame that
 * decoded.
 */
#include "ctl/report.h"

#include "ctl/output.h"
#include "ctl/words.h"
#include "ctl/reader.h"
#include "protocol/codec.h"
#include "protocol/format.h"
#include "protocol/parse.h"
#include "protocol/sectorlines.h"

#include <QJsonArray>

namespace {

QString fateName(Handled::Fate fate)
{
    switch (fate) {
    case Handled::Fate::Dispatched: return QStringLiteral("dispatched");
    case Handled::Fate::Repeat: return QStringLiteral("repeat");
    case Handled::Fate::Shown: break;
    }
    return QStringLiteral("shown");
}

// The first sector data effect, or null when the record has none. Null is how both forms learn
// that there is no joined sector data to print.
const Effect *sectorDataOf(const RecordView &record)
{
    for (const Effect &e : record.effects())
        if (e.kind == Effect::ShowSectorData)
            return &e;
    return nullptr;
}

} // namespace

QStringList reportLines(const RecordView &record, const DecodedFrame *frame, const ReportLines &options)
{
    // Stays empty unless the caller asked for it and the frame is a dispatched device information
    // report, so it can be prepended below without another check.
    QString reader;
    if (options.namesReader && frame && frame->ok() && record.fate() == Handled::Fate::Dispatched)
        if (const auto *info = std::get_if<DeviceInfoReport>(&frame->frame))
            reader = Ctl::tr("reader %1:%2, device %3: ")
                         .arg(info->address.text())
                         .arg(info->port)
                         .arg(deviceNumberText(info->deviceNo));
    QStringList out;
    for (const Effect &e : record.effects()) {
        if (!e.isLine())
            continue;
        const bool datagramLine = e.kind == Effect::LogReceived || e.kind == Effect::PostSent;
        if (datagramLine && !options.datagramLines)
            continue;
        // The prefix goes on the first line that is not a receive or send line and is then
        // cleared, so later lines of the same report do not repeat it.
        out << (datagramLine ? QString() : reader) + record.text(e);
        if (!datagramLine)
            reader.clear();
    }
    if (const Effect *data = sectorDataOf(record))
        out << QStringLiteral("扇区数据：") + record.text(*data).trimmed();
    // A datagram that was never decoded has a null frame and gets no fault line; one is added only
    // when decoding was tried and failed.
    if (options.fault && frame && !frame->ok())
        out << Ctl::tr("not decoded: ") + faultText(*frame);
    return out;
}

QJsonObject reportJson(const RecordView &record, const DecodedFrame *frame, const QString &time)
{
    // No option filters here: the receive and send lines are included, unlike in reportLines when
    // datagramLines is off.
    QStringList lines;
    for (const Effect &e : record.effects())
        if (e.isLine())
            lines << record.text(e);
    QJsonObject o{{QStringLiteral("type"), QStringLiteral("report")},
                  {QStringLiteral("from"), record.from().text()},
                  {QStringLiteral("size"), record.datagramSize()},
                  {QStringLiteral("hex"), hexString(record.datagram())},
                  {QStringLiteral("fate"), fateName(record.fate())},
                  {QStringLiteral("ok"), record.ok()},
                  {QStringLiteral("lines"), QJsonArray::fromStringList(lines)}};
    if (!time.isEmpty())
        o[QStringLiteral("time")] = time;
    // Without a frame, "ok" keeps the record's own value. The stages below overwrite it with false
    // when the frame did not decode.
    if (!frame)
        return o;
    // A negative code means there is no kind to name, so this returns before the cast to quint8
    // could turn it into a plausible one: -1 would become 255.
    if (frame->code < 0) {
        o[QStringLiteral("ok")] = false;
        o[QStringLiteral("error")] = faultText(*frame);
        return o;
    }
    o[QStringLiteral("kind")] = kindText(quint8(frame->code));
    if (frame->kind)
        o[QStringLiteral("kind_name")] = QLatin1String(frame->kind->name);
    if (!frame->ok()) {
        // Too short for its kind, or no kind at all: said in the dissector's words.
        o[QStringLiteral("ok")] = false;
        o[QStringLiteral("error")] = faultText(*frame);
    }
    // A repeat or a merely shown datagram keeps its kind and lines but gets no values, so a
    // consumer does not take the same reading twice.
    if (record.fate() != Handled::Fate::Dispatched || !frame->ok())
        return o;

    // Shared by the read and write replies. A negative sector or result means there is none and
    // leaves its key out, while 0 is a real value and is written. The command key needs the write
    // reply itself, so the read reply passes null.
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
    // The variant is visited only after the checks above. A frame type without a handler of its
    // own falls to the empty generic one and adds no keys.
    std::visit(Overloaded{
                   [&](const DeviceInfoReport &r) { o[QStringLiteral("reader")] = recordJson(r); },
                   [&](const AddressReport &r) { o[QStringLiteral("address")] = r.address.text(); },
                   [&](const CardReport &c) {
                       // The eight hex digits are the bytes as received, the decimal
                       // their value low byte first: the window shows both.
                       o[QStringLiteral("device_no")] = int(c.deviceNo);
                       o[QStringLiteral("packet")] = int(c.packet);
                       o[QStringLiteral("card")] = hexString(c.cardBytes());
                       // A double holds every 32-bit value exactly, where an int would turn the
                       // upper half negative. Bytes 01 02 03 04 give the card text 01020304 and
                       // the decimal 67305985 (0x04030201).
                       o[QStringLiteral("card_decimal")] = double(c.cardNumber);
                       o[QStringLiteral("hardware_serial")] = hexString(c.hardwareSerial);
                       o[QStringLiteral("card_read")] = c.cardRead();
                   },
                   [&](const SectorReadReply &r) { sectorReply(sectorReadReplyLine(r), nullptr); },
                   [&](const SectorWriteReply &r) { sectorReply(sectorWriteReplyLine(r), &r); },
                   [&](const SectorDataReport &) {
                       // Only the sector data shown for it holds a joined transfer.
                       const bool complete = sectorDataOf(record) != nullptr;
                       o[QStringLiteral("transfer_complete")] = complete;
                       if (complete)
                           o[QStringLiteral("data")] = hexString(record.sectorData());
                   },
                   [](const auto &) {},
               },
               frame->frame);
    return o;
}
