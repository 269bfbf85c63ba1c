#include "net/socklistenthread.h"

#include "net/sharedstate.h"
#include "net/udpendpoint.h"
#include "protocol/texts.h"
#include "net/datagramhandler.h"
#include "net/outlet.h"

#include <QMetaMethod>
#include <QMutexLocker>
#include <optional>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <vector>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// A reader answers from the address and port it reports from, so the listener
// sends to the same few destinations over and over: the last one is kept in
// socket form instead of being parsed again for every acknowledgement and
// reply. Refuses exactly what sendDatagram() refuses.
class Route
{
public:
    bool send(int fd, const QByteArray &frame, const Destination &to)
    {
        if (fd < 0)
            return false;
        if (!m_valid || to.port != m_port || to.address != m_address) {
            m_valid = toSockaddr(to.address, to.port, &m_sa);
            if (!m_valid)
                return false;
            m_address = to.address;
            m_port = to.port;
        }
        return sendDatagramTo(fd, frame, m_sa);
    }

private:
    bool m_valid = false;
    QString m_address;
    qint64 m_port = 0;
    sockaddr_in m_sa = {};
};

// The sender of each datagram as text; the address text is made again only
// when the address changes.
class SenderText
{
public:
    Destination of(const sockaddr_in &sa)
    {
        if (!m_valid || sa.sin_addr.s_addr != m_addr) {
            m_text = addressText(sa.sin_addr);
            m_addr = sa.sin_addr.s_addr;
            m_valid = true;
        }
        return Destination{m_text, ntohs(sa.sin_port)};
    }

private:
    bool m_valid = false;
    in_addr_t m_addr = 0;
    QString m_text;
};

// Everything the listener does to the world happens inside the run gate: once
// the GUI thread has cleared `listen` under it, nothing more leaves this
// listener. The loop holds the gate around the handling of one datagram (see
// run()), so every method here is called with it held.
//
// The events and lines of one datagram are gathered as items whose texts are
// made only when shown, and handed to the sink together at its end: one lock
// a datagram instead of one an effect. Sock_data carries every event with its
// text as well, but only while something is connected to it (the tests that
// watch the listener are): nothing pays for the texts otherwise.
class ListenerOutlet : public Outlet
{
public:
    ListenerOutlet(SockListenThread &owner, SharedState &state, int fd, EventSink &sink)
        : m_owner(owner), m_state(state), m_fd(fd), m_sink(sink)
    {
        m_items.reserve(16);
    }

    // Sock_data's connections, looked at once a datagram.
    void beginDatagram() { m_signalWanted = m_owner.isSockDataConnected(); }
    // Hands the datagram's items over; the last line it posted becomes the pending one.
    void endDatagram()
    {
        if (m_pending) {
            m_state.postPendingLine(*m_pending);
            m_pending.reset();
        }
        if (!m_items.isEmpty())
            m_sink.take(m_items);
    }

    void emitEvent(int code, const QString &text) override
    {
        if (!running())
            return;
        m_items.append(WindowItem(code, text));
        if (m_signalWanted)
            emit m_owner.Sock_data(code, text);
    }
    bool send(const QByteArray &frame, const Destination &to) override
    {
        return running() && m_route.send(m_fd, frame, to);
    }
    void postLine(const QString &line) override
    {
        if (running())
            post(WindowItem(WindowItem::kPendingLine, line));
    }

    void emitDeviceRecord(const DeviceRecord &record) override
    {
        if (!running())
            return;
        m_items.append(WindowItem::deviceRow(record));
        if (m_signalWanted)
            emit m_owner.Sock_data(kEventDeviceRow, record.text());
    }
    void emitDeviceNumber(quint16 deviceNo) override { lazyEvent(WindowItem::deviceNumber(deviceNo)); }
    void emitReceiveLine(const Destination &from, const QByteArray &datagram) override
    {
        lazyEvent(WindowItem::receiveLine(from, datagram));
    }
    void emitCardLine(const QByteArray &report) override { lazyEvent(WindowItem::cardLine(report)); }
    void postSendLine(const Destination &to, const QByteArray &frame) override
    {
        if (running())
            post(WindowItem::sendLine(to, frame));
    }

private:
    bool running() const { return m_state.listen.loadAcquire() == 1; }

    // The item for the sink, and its text on Sock_data when that is watched.
    void lazyEvent(WindowItem item)
    {
        if (!running())
            return;
        if (m_signalWanted)
            emit m_owner.Sock_data(item.code, item.text());
        m_items.append(std::move(item));
    }
    void post(WindowItem item)
    {
        m_pending = item;
        m_items.append(std::move(item));
    }

    SockListenThread &m_owner;
    SharedState &m_state;
    const int m_fd;
    EventSink &m_sink;
    Route m_route;
    QVector<WindowItem> m_items;
    std::optional<WindowItem> m_pending;
    bool m_signalWanted = false;
};

} // namespace

SockListenThread::SockListenThread(SharedState &state, int fd, EventSink &sink, QObject *parent)
    : QThread(parent), m_state(state), m_fd(fd), m_sink(sink)
{
}

bool SockListenThread::isSockDataConnected() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&SockListenThread::Sock_data));
}

void SockListenThread::stop()
{
    {
        QMutexLocker gate(&m_state.runGate);
        m_state.listen.storeRelease(0);
    }
    wakeReceiver(m_fd);
    wait();
}

// Datagrams taken from the socket in one call when a burst has queued them.
constexpr int kReceiveBurst = 16;

void SockListenThread::run()
{
    ListenerOutlet out(*this, m_state, m_fd, m_sink);
    DatagramHandler handler(m_state, out);
    handler.setPolicy(m_policy);
    SenderText sender;

    // Under a burst, a system call for every datagram costs more than the
    // handling of a repeat; so one call takes everything already queued (up to
    // kReceiveBurst), blocking only until the first datagram is there. Each
    // one still gets its own 1024 bytes and is handled completely, in arrival
    // order, before the next; a lone datagram is received as by recvfrom().
    std::vector<char> storage(size_t(kReceiveBurst) * kReceiveBufferSize);
    sockaddr_in senders[kReceiveBurst];
    iovec iov[kReceiveBurst];
    mmsghdr msgs[kReceiveBurst];
    for (int i = 0; i < kReceiveBurst; ++i) {
        iov[i].iov_base = storage.data() + size_t(i) * kReceiveBufferSize;
        iov[i].iov_len = kReceiveBufferSize;
        msgs[i] = {};
        msgs[i].msg_hdr.msg_name = &senders[i];
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }

    while (m_state.listen.loadAcquire() == 1) {
        for (int i = 0; i < kReceiveBurst; ++i) {
            senders[i] = {};
            msgs[i].msg_hdr.msg_namelen = sizeof senders[i];
        }
        const int count = ::recvmmsg(m_fd, msgs, kReceiveBurst, MSG_WAITFORONE, nullptr);
        if (m_state.listen.loadAcquire() != 1)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            {
                QMutexLocker gate(&m_state.runGate);
                out.beginDatagram();
                out.emitEvent(kEventLog, Texts::restartLine());
                out.endDatagram();
            }
            // A socket that keeps failing must not turn this loop into a busy spin.
            QThread::msleep(50);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const int n = int(msgs[i].msg_len);
            tapReceived(m_fd, static_cast<const char *>(iov[i].iov_base), n, senders[i]);
            // A buffer of its own: the window's items keep it until they are shown.
            const QByteArray datagram(static_cast<const char *>(iov[i].iov_base), n);
            const Destination from = sender.of(senders[i]);
            // One gate for the whole datagram rather than one for each of its
            // five or more effects: a stop waits at most for the datagram in
            // hand, and a flood saves a lock and an unlock for every effect.
            QMutexLocker gate(&m_state.runGate);
            if (m_state.listen.loadAcquire() != 1)
                return;
            out.beginDatagram();
            const DatagramHandler::Outcome outcome = handler.handle(datagram, from);
            out.endDatagram();
            if (m_observer)
                m_observer(datagram, from, outcome);
        }
    }
}
