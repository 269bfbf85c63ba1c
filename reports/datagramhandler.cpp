/*
 * Turns one received datagram into calls on the outlet. handle() reports the sender and the bytes
 * first, then either acknowledges a repeat or lets dispatch() pick a handler by the first byte. A
 * false from whichever path ran, be it a short report or a failed send, ends in the restart line.
 */
#include "reports/datagramhandler.h"

#include "app/sharedstate.h"
#include "commands/frames.h"
#include "commands/texts.h"
#include "reports/deviceinfo.h"
#include "reports/outlet.h"
#include "reports/sectorreports.h"

bool DisableSendAge(const QByteArray &data, const Destination &addr, Outlet &out)
{
    if (data.size() < kReportHeaderSize)
        return false;
    return sendAndLog(out, ackFrame(data), addr);
}

DatagramHandler::DatagramHandler(SharedState &state, Outlet &out)
    : m_state(state), m_out(out), m_timeText(&get_time)
{
}

void DatagramHandler::handle(const QByteArray &datagram, const Destination &from)
{
    m_out.emitEvent(kEventTarget, from.text());
    m_out.emitEvent(kEventLog, receiveLogLine(from, datagram));
    if (datagram.size() < kReportHeaderSize)
        return;

    bool ok;
    // A repeat is acknowledged again but not dispatched, so a card report sent twice emits its
    // card events once.
    if (m_state.isRepeatElseStore(datagram.left(kReportHeaderSize)))
        ok = DisableSendAge(datagram, from, m_out);
    else
        ok = dispatch(datagram, from);
    if (!ok)
        m_out.emitEvent(kEventLog, Texts::restartLine());
}

bool DatagramHandler::dispatch(const QByteArray &report, const Destination &from)
{
    // at(0) relies on handle() having turned away anything shorter than the header.
    switch (quint8(report.at(0))) {
    case 0xF2:
        return handleDeviceInfo(report, m_out);
    case 0xF3:
        return handleAddressReport(report);
    case 0xC1:
    case 0xD1:
    case 0xCF:
    case 0xDF: {
        CardReportContext ctx;
        ctx.reply.beepPattern = quint8(m_state.replyBeepPattern.load(std::memory_order_relaxed));
        ctx.reply.displayDelay = quint8(m_state.replyDisplayDelay.load(std::memory_order_relaxed));
        ctx.timeText = m_timeText;
        return handleCardReport(report, from, ctx, m_out);
    }
    case 0xC3:
        return handleSectorData(report, m_state.CardNuff, m_out);
    case 0xC5:
        return handleSectorReadReply(report, m_out);
    case 0xCD:
        return handleSectorWriteReply(report, m_out);
    default:
        // An unknown kind counts as success: no acknowledgement goes out and no restart line
        // appears.
        return true;
    }
}
