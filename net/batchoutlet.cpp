/*
 * Gathers a batch's window items in one list and its outgoing frames in another, and settles the
 * two against each other at the end. The calls come in order: beginBatch(), then for each datagram
 * beginDatagram(), its emit, post and send calls and endDatagram(), then endBatch(), and outcome()
 * last. Datagrams and frames refer to items by position, so until endBatch() items are only
 * appended. A refused frame leaves a cut position in its datagram, which endBatch() and outcome()
 * both read.
 */
#include "net/batchoutlet.h"

#include "net/sharedstate.h"
#include "protocol/texts.h"

#include <algorithm>

BatchOutlet::BatchOutlet(SharedState &state, Send send) : m_state(state), m_send(std::move(send))
{
    m_items.reserve(64);
    m_out.reserve(64);
    m_frames.reserve(kMaxFrames);
    m_datagrams.reserve(32);
}

// Every emit, post and send call asks this first, so nothing is added once listen is no longer 1.
// endBatch() does not ask: frames gathered before that still go out.
bool BatchOutlet::running() const
{
    return m_state.listen.loadAcquire() == 1;
}

void BatchOutlet::beginBatch()
{
    m_datagrams.clear();
    m_items.clear();
    m_frames.clear();
}

void BatchOutlet::beginDatagram()
{
    m_datagrams.push_back(Datagram{m_items.size(), -1, {}});
}

void BatchOutlet::endDatagram(DatagramHandler::Outcome outcome)
{
    m_datagrams.back().outcome = outcome;
}

// A frame the socket refused fails its datagram, whenever it was sent: also
// when the frames went before the datagram's handler had finished.
DatagramHandler::Outcome BatchOutlet::outcome(int datagram) const
{
    // Final only after endBatch(), and readable until beginBatch() clears the datagrams.
    const Datagram &d = m_datagrams[size_t(datagram)];
    return {d.outcome.fate, d.outcome.ok && d.cut < 0};
}

QVector<WindowItem> &BatchOutlet::endBatch()
{
    sendGathered();
    // The list handed over last time is emptied here, so the caller must be done with it by now.
    m_out.clear();
    // Every frame went: the batch's items are handed over as they stand.
    const bool anyCut = std::any_of(m_datagrams.begin(), m_datagrams.end(),
                                    [](const Datagram &d) { return d.cut >= 0; });
    if (!anyCut)
        m_out.swap(m_items);
    // With six items, datagrams starting at 0 and 3 and the first cut at 1, this keeps item 0,
    // adds the restart line, then keeps items 3 to 5.
    for (size_t d = 0; anyCut && d < m_datagrams.size(); ++d) {
        const int from = m_datagrams[d].from;
        const int to = d + 1 < m_datagrams.size() ? m_datagrams[d + 1].from : m_items.size();
        const int end = m_datagrams[d].cut >= 0 ? m_datagrams[d].cut : to;
        for (int i = from; i < end; ++i)
            m_out.append(std::move(m_items[i]));
        if (m_datagrams[d].cut >= 0)
            m_out.append(WindowItem(kEventLog, Texts::restartLine()));
    }
    m_items.clear();
    // The last line posted becomes the pending one, as it would one by one.
    for (int i = m_out.size() - 1; i >= 0; --i) {
        if (m_out.at(i).code == WindowItem::kPendingLine) {
            m_state.postPendingLine(m_out.at(i));
            break;
        }
    }
    return m_out;
}

void BatchOutlet::sendGathered()
{
    OutgoingDatagram out[kMaxFrames];
    int index[kMaxFrames];
    size_t next = 0;
    while (next < m_frames.size()) {
        int count = 0;
        for (size_t f = next; f < m_frames.size() && count < kMaxFrames; ++f) {
            if (m_datagrams[size_t(m_frames[f].datagram)].cut >= 0)
                continue;
            // The entry points into the frame's own bytes, so m_frames must not change before the
            // send returns.
            out[count] = OutgoingDatagram{m_frames[f].bytes.constData(), m_frames[f].bytes.size(), m_frames[f].to};
            index[count++] = int(f);
        }
        if (count == 0)
            break;
        // If 2 of 5 frames went, index[2] names the refused one; -1 counts as 0, so index[0] does.
        const int sent = m_send(out, count);
        if (sent >= count) {
            next = size_t(index[count - 1]) + 1;
            continue;
        }
        // The first frame not taken fails its datagram; the others go on.
        const int failedAt = index[qMax(0, sent)];
        m_datagrams[size_t(m_frames[size_t(failedAt)].datagram)].cut = m_frames[size_t(failedAt)].lineAt;
        next = size_t(failedAt) + 1;
    }
    m_frames.clear();
}

void BatchOutlet::emitEvent(int code, const QString &text)
{
    if (running())
        m_items.append(WindowItem(code, text));
}

bool BatchOutlet::send(const QByteArray &frame, const Destination &to)
{
    if (!running())
        return false;
    if (!m_routed || to.port != m_routePort || to.address != m_routeAddress) {
        // A failed conversion leaves m_routed false, so the next call converts again instead of
        // using m_route.
        m_routed = toSockaddr(to.address, to.port, &m_route);
        if (!m_routed)
            return false;
        m_routeAddress = to.address;
        m_routePort = to.port;
    }
    if (m_frames.size() >= size_t(kMaxFrames))
        sendGathered();   // never more than the arrays hold
    // The send line is posted after this returns, so the item count now is the position it will
    // take; a cut there removes it and what follows.
    m_frames.push_back(Frame{frame, m_route, int(m_datagrams.size()) - 1, m_items.size()});
    return true;
}

void BatchOutlet::postLine(const QString &line)
{
    if (running())
        m_items.append(WindowItem(WindowItem::kPendingLine, line));
}

void BatchOutlet::emitDeviceRecord(const DeviceRecord &record)
{
    if (running())
        m_items.append(WindowItem::deviceRow(record));
}

void BatchOutlet::emitDeviceNumber(quint16 deviceNo)
{
    if (running())
        m_items.append(WindowItem::deviceNumber(deviceNo));
}

void BatchOutlet::emitReceiveLine(const Destination &from, const QByteArray &datagram)
{
    if (running())
        m_items.append(WindowItem::receiveLine(from, datagram));
}

void BatchOutlet::emitCardLine(const QByteArray &report)
{
    if (running())
        m_items.append(WindowItem::cardLine(report));
}

void BatchOutlet::postSendLine(const Destination &to, const QByteArray &frame)
{
    if (running())
        m_items.append(WindowItem::sendLine(to, frame));
}
