#include "net/datagramhandler.h"

#include "net/outlet.h"
#include "net/reporthandlers.h"
#include "net/sharedstate.h"
#include "protocol/codec.h"
#include "protocol/kinds.h"
#include "protocol/sectorlines.h"
#include "protocol/texts.h"

#include <QDateTime>

#include <cstring>
#include <memory>
#include <time.h>

namespace {

// get_time() goes through the C library's local time conversion, which reads
// the zone file again on every call; under a flood of card reads that cost
// more than the rest of a report. Its text can only change when the
// wall-clock second does, so it is made once per second. The second is read
// before the text is made: a text made just after a second began is kept for
// that second and never for the one before it.
class SecondClock
{
public:
    QString operator()()
    {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        if (!m_valid || now.tv_sec != m_second) {
            m_second = now.tv_sec;
            m_text = get_time(QDateTime::fromSecsSinceEpoch(now.tv_sec));
            m_valid = true;
        }
        return m_text;
    }

private:
    bool m_valid = false;
    time_t m_second = 0;
    QString m_text;
};

} // namespace

DatagramHandler::DatagramHandler(SharedState &state, Outlet &out)
    : m_state(state), m_out(out)
{
    // Shared, since every card report gets its own copy of the function.
    auto clock = std::make_shared<SecondClock>();
    m_timeText = [clock] { return (*clock)(); };
}

DatagramHandler::Outcome DatagramHandler::handle(const QByteArray &datagram, const Destination &from)
{
    // Readers send from the same address and port again and again: the text
    // of the last sender is kept.
    if (m_lastFromText.isNull() || !(from == m_lastFrom)) {
        m_lastFrom = from;
        m_lastFromText = from.text();
    }
    m_out.emitEvent(kEventTarget, m_lastFromText);
    m_out.emitReceiveLine(from, datagram);
    if (datagram.size() < kReportHeaderSize)
        return {Fate::Shown, true};

    Outcome outcome;
    if (m_state.isRepeatElseStore(datagram.constData())) {
        outcome = {Fate::Repeat, m_policy.acknowledge ? DisableSendAge(datagram, from, m_out) : true};
    } else {
        outcome = {Fate::Dispatched, dispatch(datagram, from)};
    }
    if (!outcome.ok)
        m_out.emitEvent(kEventLog, Texts::restartLine());
    return outcome;
}

bool DatagramHandler::dispatch(const QByteArray &report, const Destination &from)
{
    const KindInfo *kind = kindInfo(kindOf(report).value_or(0));
    // Any kind but a report: its header is kept, nothing more is done.
    if (!kind || kind->direction != KindInfo::Report)
        return true;
    // The reader stops repeating the report once acknowledged, so the
    // acknowledgement goes before anything is decoded: a report too short
    // for its kind is still acknowledged, then fails.
    if (kind->acknowledged && m_policy.acknowledge && !DisableSendAge(report, from, m_out))
        return false;
    // Every report is decoded whole before anything of it is shown; a sector
    // data packet cut short still leaves what it holds in the transfer, and
    // then fails.
    const DecodedFrame decoded = decodeFrame(report);
    if (!decoded.ok() && !decoded.cut)
        return false;
    const bool shown = std::visit(
        Overloaded{
            [&](const DeviceInfoReport &r) { return showDeviceInfo(r, m_out); },
            [&](const CardReport &r) {
                CardReportContext ctx;
                ctx.reply.beepPattern = quint8(m_state.replyBeepPattern.load(std::memory_order_relaxed));
                ctx.reply.displayDelay = quint8(m_state.replyDisplayDelay.load(std::memory_order_relaxed));
                ctx.timeText = m_timeText;
                ctx.autoReply = m_policy.autoReply;
                return answerCardReport(r, report, from, ctx, m_out);
            },
            [&](const SectorDataReport &r) { return showSectorReport(sectorDataLine(r, m_state.CardNuff), m_out); },
            [&](const SectorReadReply &r) { return showSectorReport(sectorReadReplyLine(r), m_out); },
            [&](const SectorWriteReply &r) { return showSectorReport(sectorWriteReplyLine(r), m_out); },
            // The address report: its address is read and nothing is done with it.
            [](const auto &) { return true; },
        },
        decoded.frame);
    return shown && decoded.ok();
}
