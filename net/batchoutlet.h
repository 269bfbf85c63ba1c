// The listener's outlet for a batch of datagrams (what one recvmmsg() took).
// The datagrams are handled one after the other, in order; the
// acknowledgements and replies they send are gathered and go out together in
// as few sendmmsg() calls as the socket allows at the batch's end, and only
// then are the batch's window items handed over. A frame the socket does not
// take ends its datagram there, exactly as a failed send always did: what
// that datagram showed after it is taken back, the restart line follows, its
// later frames are not sent, and its outcome fails; the other datagrams'
// frames still go, and no frame is tried twice.
#pragma once

#include "net/datagramhandler.h"
#include "net/outlet.h"
#include "net/udpendpoint.h"
#include "net/windowitem.h"

#include <QVector>

#include <functional>
#include <vector>

struct SharedState;

class BatchOutlet : public Outlet
{
public:
    // How the frames leave: sendDatagrams() on the listener's socket; how
    // many went (-1 when the first did not).
    using Send = std::function<int(const OutgoingDatagram *datagrams, int count)>;
    static constexpr int kMaxFrames = 64;   // gathered before they must go

    BatchOutlet(SharedState &state, Send send);

    void beginBatch();
    void beginDatagram();
    // The datagram's outcome as the handler saw it; endBatch() may still fail it.
    void endDatagram(DatagramHandler::Outcome outcome);
    // Sends what was gathered, settles every datagram, posts the batch's last
    // line as the pending one and gives back the items to hand over (moved
    // out: the outlet keeps its room for the next batch).
    QVector<WindowItem> &endBatch();
    DatagramHandler::Outcome outcome(int datagram) const;

    void emitEvent(int code, const QString &text) override;
    // Taken now, sent at the batch's end: true unless the destination is one
    // the socket refuses outright, as sendDatagram() would.
    bool send(const QByteArray &frame, const Destination &to) override;
    void postLine(const QString &line) override;
    void emitDeviceRecord(const DeviceRecord &record) override;
    void emitDeviceNumber(quint16 deviceNo) override;
    void emitReceiveLine(const Destination &from, const QByteArray &datagram) override;
    void emitCardLine(const QByteArray &report) override;
    void postSendLine(const Destination &to, const QByteArray &frame) override;

private:
    struct Datagram
    {
        int from;                          // its first item
        int cut;                           // its items from here on are taken back; -1: none, its frames still go
        DatagramHandler::Outcome outcome;  // as the handler saw it
    };
    struct Frame
    {
        QByteArray bytes;
        sockaddr_in to;
        int datagram;
        int lineAt;   // where its send line stands among the items
    };

    bool running() const;
    void sendGathered();

    SharedState &m_state;
    Send m_send;
    // The last destination in socket form: readers answer from the same few.
    bool m_routed = false;
    QString m_routeAddress;
    qint64 m_routePort = 0;
    sockaddr_in m_route = {};
    QVector<WindowItem> m_items;
    QVector<WindowItem> m_out;
    std::vector<Frame> m_frames;
    std::vector<Datagram> m_datagrams;
};
