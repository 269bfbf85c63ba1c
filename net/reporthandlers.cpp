#include "net/reporthandlers.h"

#include "net/outlet.h"
#include "protocol/cardreports.h"
#include "protocol/discovery.h"
#include "protocol/format.h"
#include "protocol/sectors.h"
#include "protocol/texts.h"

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
    const std::optional<DeviceInfoReport> rec = decodeDeviceInfoReport(report);
    return rec && showDeviceInfo(*rec, out);
}

bool handleAddressReport(const QByteArray &report)
{
    // The address is read and nothing is done with it.
    return decodeAddressReport(report).has_value();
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
    const QString time = ctx.timeText ? ctx.timeText() : get_time();
    const QByteArray reply = autoReplyFrame(c.deviceNo, ctx.reply.beepPattern, ctx.reply.displayDelay,
                                            c.cardNumber, time);
    // A text GBK cannot encode counts as a failure, like a failed send.
    return !reply.isEmpty() && sendAndLog(out, reply, from);
}

bool handleSectorData(const QByteArray &report, QByteArray &CardNuff, Outlet &out)
{
    return showSectorReport(decodeSectorData(report, CardNuff), out);
}

bool handleSectorReadReply(const QByteArray &report, Outlet &out)
{
    return showSectorReport(decodeSectorReadReply(report), out);
}

bool handleSectorWriteReply(const QByteArray &report, Outlet &out)
{
    return showSectorReport(decodeSectorWriteReply(report), out);
}
