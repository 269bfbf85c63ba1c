#include "net/reporthandlers.h"

#include "net/outlet.h"
#include "protocol/cardreports.h"
#include "protocol/devicerecord.h"
#include "protocol/format.h"
#include "protocol/sectorlines.h"
#include "protocol/texts.h"

#include <QDateTime>

bool showSectorReport(const SectorReport &s, Outlet &out)
{
    if (s.hasLine)
        out.emitEvent(kEventLog, s.line);
    if (s.hasDump)
        out.emitEvent(kEventSectorData, s.dump);
    return s.ok;
}

bool showDeviceInfo(const DeviceInfoReport &report, Outlet &out)
{
    const DeviceRecord rec = deviceRecord(report);
    out.emitDeviceRecord(rec);
    out.emitEvent(kEventDeviceNumber, rec.DevNo);
    out.emitEvent(kEventLog, Texts::deviceInfoExplained());
    out.emitEvent(kEventLog, Texts::deviceFlagsExplained());
    return true;
}

bool handleDeviceInfo(const QByteArray &report, Outlet &out)
{
    // Every field is decoded before anything is shown: a short report shows nothing.
    const std::optional<DeviceInfoReport> rec = decodeDeviceInfo(report);
    return rec && showDeviceInfo(*rec, out);
}

bool handleAddressReport(const QByteArray &report)
{
    // The address is read and nothing is done with it.
    return readReportedAddress(report).has_value();
}

bool handleCardReport(const QByteArray &report, const Destination &from, const CardReportContext &ctx,
                      Outlet &out)
{
    // The reader stops repeating the report once acknowledged, so the
    // acknowledgement goes before anything is decoded: a report too short
    // for its kind is still acknowledged, then fails.
    if (ctx.acknowledge && !DisableSendAge(report, from, out))
        return false;
    const std::optional<CardReport> c = decodeCardReport(report);
    return c && answerCardReport(*c, report, from, ctx, out);
}

bool answerCardReport(const CardReport &c, const QByteArray &report, const Destination &from,
                      const CardReportContext &ctx, Outlet &out)
{
    if (!c.cardRead()) {
        // A card that left: the decoded line, then the device number; no reply.
        out.emitCardLine(report);
        out.emitDeviceNumber(c.deviceNo);
        return true;
    }
    out.emitDeviceNumber(c.deviceNo);
    out.emitCardLine(report);
    if (!ctx.autoReply)
        return true;
    // The card number and the time on the display of the reader that sent it.
    const QString time = ctx.timeText ? ctx.timeText() : get_time(QDateTime::currentDateTime());
    const QByteArray reply = autoReplyFrame(c.deviceNo, ctx.reply.beepPattern, ctx.reply.displayDelay,
                                            c.cardNumber, time);
    // A text GBK cannot encode counts as a failure, like a failed send.
    return !reply.isEmpty() && sendAndLog(out, reply, from);
}

bool handleSectorData(const QByteArray &report, QByteArray &CardNuff, Outlet &out)
{
    // A packet cut short in its payload keeps what it holds in the transfer;
    // one without even its counts appends nothing.
    const std::optional<SectorDataReport> packet = readSectorDataPacket(report);
    return packet && showSectorReport(sectorDataLine(*packet, CardNuff), out);
}

bool handleSectorReadReply(const QByteArray &report, Outlet &out)
{
    const std::optional<SectorReadReply> reply = decodeSectorReadReply(report);
    return reply && showSectorReport(sectorReadReplyLine(*reply), out);
}

bool handleSectorWriteReply(const QByteArray &report, Outlet &out)
{
    const std::optional<SectorWriteReply> reply = decodeSectorWriteReply(report);
    return reply && showSectorReport(sectorWriteReplyLine(*reply), out);
}
