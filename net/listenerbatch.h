// One recvmmsg() batch of the listener, handled and carried out. Its
// datagrams are handled one after the other, in order, each into a value of
// its own (DatagramHandler); then the frames they send go out together, in
// their order, in one sendmmsg() call as long as the socket takes them; then
// their records are written for whoever shows them.
//
// A frame the socket does not take ends its datagram there, exactly as a
// failed send always did: what that datagram showed after it is taken back,
// the restart line follows, its later frames are not sent, and it fails; the
// other datagrams' frames still go, and no frame is tried twice.
#pragma once

#include "net/batchsink.h"
#include "net/datagramhandler.h"
#include "net/records.h"
#include "net/udpendpoint.h"

#include <array>
#include <functional>

class ListenerBatch
{
public:
    // How the frames leave: sendDatagrams() on the listener's socket; how
    // many went (-1 when the first did not).
    using Send = std::function<int(const OutgoingDatagram *datagrams, int count)>;
    static constexpr int kMost = 16;   // datagrams a batch

    explicit ListenerBatch(Send send);

    // A new batch, its datagrams received at `at`.
    void begin(const timespec &at);
    // The next datagram: `bytes` must stay as they are until finish().
    const Handled &handle(DatagramHandler &handler, const char *bytes, int size, const Peer &from);
    // A receive that failed: the restart line alone.
    void receiveFailed();
    // Sends what the datagrams send and writes their records.
    void finish();

    int count() const { return m_count; }
    // After finish(): each datagram's value, as carried out (failed where a frame was refused).
    const Handled &handled(int i) const { return m_slots[size_t(i)].handled; }
    const QByteArray &datagram(int i) const { return *m_slots[size_t(i)].datagram; }
    // Their records, in order.
    const RecordBuffer &records() const { return m_records; }
    // Whether a pending line is among them.
    bool posted() const { return m_posted; }
    // Window events and lines among them (Effect::windowEvent()), and rows.
    int shown() const { return m_shown; }
    int rows() const { return m_rows; }

private:
    struct Slot
    {
        DatagramView view;
        const QByteArray *datagram = nullptr;   // the view's, never copied: it is pointed at the next bytes
        Handled handled;
        bool cut = false;   // a frame of it was refused
    };

    void sendAll();

    Send m_send;
    timespec m_at = {};
    std::array<Slot, kMost> m_slots;
    int m_count = 0;
    RecordBuffer m_records;
    bool m_posted = false;
    int m_shown = 0;
    int m_rows = 0;
};
