/*
 * Runs a batch through a fixed array of slots: begin() resets the counters, each handle() or
 * receiveFailed() takes the next slot, and finish() sends the frames before it copies the slots
 * into m_records. That order matters, because a refused frame changes its slot's handled value,
 * and the record must hold the final one.
 */
#include "net/listenerbatch.h"

ListenerBatch::ListenerBatch(Send send) : m_send(std::move(send)) {}

void ListenerBatch::begin(const timespec &at)
{
    m_at = at;
    m_count = 0;
    m_records.clear();
    m_posted = false;
    m_shown = 0;
    m_rows = 0;
}

const Handled &ListenerBatch::handle(DatagramHandler &handler, const char *bytes, int size, const Peer &from)
{
    // Failed receives take a slot too: handle() and receiveFailed() together may be called at most
    // kMost times after a begin().
    Q_ASSERT(m_count < kMost);
    Slot &s = m_slots[size_t(m_count++)];
    s.datagram = &s.view(bytes, size);
    s.cut = false;
    handler.handle(*s.datagram, from, s.handled);
    return s.handled;
}

void ListenerBatch::receiveFailed()
{
    Q_ASSERT(m_count < kMost);
    Slot &s = m_slots[size_t(m_count++)];
    s.datagram = &s.view(nullptr, 0);
    s.cut = false;
    s.handled.clear(Peer());
    s.handled.failAt(0);
}

void ListenerBatch::finish()
{
    sendAll();
    for (int i = 0; i < m_count; ++i) {
        const Slot &s = m_slots[size_t(i)];
        m_records.append(s.handled, *s.datagram, m_at);
        for (const Effect &e : s.handled.effects) {
            m_posted = m_posted || e.kind == Effect::PostSent;
            // Counts effects, not datagrams: one datagram with three window events adds three.
            m_shown += e.windowEvent() >= 0;
            m_rows += e.kind == Effect::ShowRow;
        }
    }
}

void ListenerBatch::sendAll()
{
    // Every frame of the batch, in the order the datagrams sent them.
    constexpr int kFrames = kMost * kMostFramesSent;
    struct Owner
    {
        int slot;
        int effect;   // its Send effect
    };
    OutgoingDatagram frames[kFrames];
    Owner owners[kFrames];
    int total = 0;
    for (int i = 0; i < m_count; ++i) {
        const Handled &h = m_slots[size_t(i)].handled;
        for (int e = 0; e < h.effects.size(); ++e) {
            if (h.effects.at(e).kind != Effect::Send)
                continue;
            const Handled::SentFrame &f = h.frames[h.effects.at(e).index];
            frames[total] = OutgoingDatagram{f.bytes.data(), f.size, h.from.sockaddr()};
            // Leads from a frame back to its datagram and effect if the socket refuses it.
            owners[total++] = Owner{i, e};
        }
    }
    // Those not tried yet go out together: all of them in one call, unless
    // the socket refuses one; then the rest of them, but those of its datagram.
    OutgoingDatagram out[kFrames];
    int index[kFrames];
    bool cut = false;
    int next = 0;
    while (next < total) {
        const OutgoingDatagram *sending = frames + next;
        int count = total - next;
        if (cut) {
            count = 0;
            for (int f = next; f < total; ++f) {
                if (m_slots[size_t(owners[f].slot)].cut)
                    continue;
                out[count] = frames[f];
                index[count++] = f;
            }
            // Once a datagram is cut, the frames left are picked into `out`, and `index` maps each
            // back to its place in `frames`.
            sending = out;
        }
        if (count == 0)
            break;
        const int sent = m_send(sending, count);
        if (sent >= count)
            break;
        // The first frame not sent is the refused one; -1 counts as 0. With six frames and 2 sent,
        // frame 2 is refused and next becomes 3. If frame 3 has the same owner, only 4 and 5 are
        // tried again, and 1 sent then means index[1], frame 5.
        const int refused = cut ? index[qMax(0, sent)] : next + qMax(0, sent);
        Slot &s = m_slots[size_t(owners[refused].slot)];
        s.cut = cut = true;
        s.handled.failAt(owners[refused].effect);
        next = refused + 1;
    }
}
