#include "net/datagramhandler.h"

#include "net/sharedstate.h"
#include "protocol/kinds.h"
#include "protocol/sectorlines.h"

#include <ctime>

namespace {

// What a sector report shows: its line, then its sector data.
void show(const SectorReport &s, Handled &h)
{
    if (s.hasLine) {
        h.line = s.line;
        h.effects.add(Effect::LogText);
    }
    if (s.hasDump) {
        h.sectorData = s.data;
        h.effects.add(Effect::ShowSectorData);
    }
    if (!s.ok)
        h.failAt(h.effects.size());
}

} // namespace

DatagramHandler::DatagramHandler(SharedState &state) : m_state(state) {}

void DisableSendAge(const QByteArray &data, Handled &h)
{
    Q_ASSERT(data.size() >= kReportHeaderSize);
    h.sent(writeAck(data.constData(), h.nextFrame()));
}

void DatagramHandler::handle(const QByteArray &datagram, const Peer &from, Handled &h)
{
    h.clear(from);
    // Every datagram names its sender and shows its bytes first.
    h.effects.add(Effect::ShowTarget);
    h.effects.add(Effect::LogReceived);
    if (datagram.size() < kReportHeaderSize)
        return describe(datagram, h);
    if (m_state.isRepeatElseStore(datagram.constData())) {
        h.fate = Handled::Fate::Repeat;
        if (m_policy.acknowledge)
            DisableSendAge(datagram, h);
        return describe(datagram, h);
    }
    h.fate = Handled::Fate::Dispatched;
    dispatch(datagram, h);
}

void DatagramHandler::describe(const QByteArray &datagram, Handled &h)
{
    if (!m_policy.decodeAll)
        return;
    decodeFrame(datagram, h.frame);
    h.decoded = true;
}

void DatagramHandler::dispatch(const QByteArray &report, Handled &h)
{
    const std::optional<quint8> code = kindOf(report);
    const KindInfo *kind = code ? kindInfo(*code) : nullptr;
    // Any kind but a report: its header is kept, nothing more is done.
    if (!kind || kind->direction != KindInfo::Report)
        return describe(report, h);
    // The reader stops repeating the report once acknowledged, so the
    // acknowledgement goes before anything is decoded: a report too short
    // for its kind is still acknowledged, then fails.
    if (kind->acknowledged && m_policy.acknowledge)
        DisableSendAge(report, h);
    // Every report is decoded whole before anything of it is shown; a sector
    // data packet cut short still leaves what it holds in the transfer, and
    // then fails.
    decodeFrame(report, h.frame);
    h.decoded = true;
    if (!h.frame.ok() && !h.frame.cut)
        return h.failAt(h.effects.size());
    std::visit(Overloaded{
                   [&](const DeviceInfoReport &r) {
                       h.effects.add(Effect::ShowRow);
                       h.effects.add(Effect::ShowDeviceNumber, r.deviceNo);
                       h.effects.add(Effect::LogDeviceExplained);
                       h.effects.add(Effect::LogDeviceFlags);
                   },
                   [&](const CardReport &c) { answer(c, h); },
                   [&](const SectorDataReport &r) { show(sectorDataLine(r, m_state.CardNuff), h); },
                   [&](const SectorReadReply &r) { show(sectorReadReplyLine(r), h); },
                   [&](const SectorWriteReply &r) { show(sectorWriteReplyLine(r), h); },
                   // The address report: its address is read and nothing is done with it.
                   [](const auto &) {},
               },
               h.frame.frame);
    if (!h.frame.ok() && h.ok)
        h.failAt(h.effects.size());
}

void DatagramHandler::answer(const CardReport &c, Handled &h)
{
    if (!c.cardRead()) {
        // A card that left: the decoded line, then the device number; no reply.
        h.effects.add(Effect::LogDecoded);
        h.effects.add(Effect::ShowDeviceNumber, c.deviceNo);
        return;
    }
    h.effects.add(Effect::ShowDeviceNumber, c.deviceNo);
    h.effects.add(Effect::LogDecoded);
    if (!m_policy.autoReply)
        return;
    // The card number and the time on the display of the reader that sent it.
    const int size = writeAutoReply(c.deviceNo, quint8(m_state.replyBeepPattern.load(std::memory_order_relaxed)),
                                    quint8(m_state.replyDisplayDelay.load(std::memory_order_relaxed)),
                                    c.cardNumber, timeText(), h.nextFrame(), kAutoReplyMaxSize);
    // A text GBK cannot encode counts as a failure, like a refused send.
    if (size == 0)
        return h.failAt(h.effects.size());
    h.sent(size);
}

// get_time() goes through the C library's local time conversion; under a
// flood of card reads that cost more than the rest of a report. Its text can
// only change when the wall-clock second does, so it is made once a second,
// into the same string: nothing else holds it, so nothing is allocated. The
// second is read before the text is made: a text made just after a second
// began is kept for that second and never for the one before it.
const QString &DatagramHandler::timeText()
{
    if (m_timeText) {
        m_fixedTime = m_timeText();
        return m_fixedTime;
    }
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (qint64(now.tv_sec) != m_timeSecond) {
        char text[kTimeTextSize];
        writeTimeText(qint64(now.tv_sec), text);
        if (m_time.size() != kTimeTextSize)
            m_time = QString(kTimeTextSize, QLatin1Char(' '));
        QChar *p = m_time.data();
        for (int i = 0; i < kTimeTextSize; ++i)
            p[i] = QLatin1Char(text[i]);
        m_timeSecond = qint64(now.tv_sec);
    }
    return m_time;
}
