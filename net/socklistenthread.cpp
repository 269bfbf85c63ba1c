#include "net/socklistenthread.h"

#include "net/sharedstate.h"
#include "net/udpendpoint.h"
#include "protocol/texts.h"
#include "net/datagramhandler.h"
#include "net/batchoutlet.h"
#include "net/outlet.h"

#include <QMetaMethod>
#include <QMutexLocker>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <vector>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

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

// The batch's items to the sink, and on Sock_data while something watches it.
void SockListenThread::handOver(QVector<WindowItem> &items)
{
    if (isSockDataConnected())
        for (const WindowItem &item : qAsConst(items))
            if (item.code != WindowItem::kPendingLine)
                emit Sock_data(item.code, item.text());
    if (!items.isEmpty())
        m_sink.take(items);
}

// Datagrams taken from the socket in one call when a burst has queued them.
constexpr int kReceiveBurst = 16;

void SockListenThread::run()
{
    // Everything the listener does to the world happens inside the run gate:
    // once the GUI thread has cleared `listen` under it, nothing more leaves
    // this listener. The loop holds the gate around the handling of one batch.
    const int fd = m_fd;
    BatchOutlet out(m_state, [fd](const OutgoingDatagram *d, int n) { return sendDatagrams(fd, d, n); });
    DatagramHandler handler(m_state, out);
    handler.setPolicy(m_policy);
    SenderText sender;

    // Under a burst, a system call for every datagram costs more than the
    // handling of a repeat; so one call takes everything already queued (up to
    // kReceiveBurst), blocking only until the first datagram is there. Each
    // one still gets its own 1024 bytes and is handled completely, in arrival
    // order, before the next; a lone datagram is received as by recvfrom().
    std::vector<char> storage(size_t(kReceiveBurst) * kReceiveBufferSize);
    QByteArray datagrams[kReceiveBurst];
    Destination froms[kReceiveBurst];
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
                out.beginBatch();
                out.beginDatagram();
                out.emitEvent(kEventLog, Texts::restartLine());
                out.endDatagram({DatagramHandler::Fate::Shown, false});
                handOver(out.endBatch());
            }
            // A socket that keeps failing must not turn this loop into a busy spin.
            QThread::msleep(50);
            continue;
        }
        // One gate for the whole batch rather than one for each of its
        // datagrams' effects: a stop waits at most for the batch in hand, and
        // a flood saves a lock and an unlock for every effect.
        QMutexLocker gate(&m_state.runGate);
        if (m_state.listen.loadAcquire() != 1)
            return;
        out.beginBatch();
        for (int i = 0; i < count; ++i) {
            const int n = int(msgs[i].msg_len);
            tapReceived(m_fd, static_cast<const char *>(iov[i].iov_base), n, senders[i]);
            // A buffer of its own: the window's items keep it until they are shown.
            datagrams[i] = QByteArray(static_cast<const char *>(iov[i].iov_base), n);
            froms[i] = sender.of(senders[i]);
            out.beginDatagram();
            out.endDatagram(handler.handle(datagrams[i], froms[i]));
        }
        handOver(out.endBatch());
        gate.unlock();
        if (m_observer)
            for (int i = 0; i < count; ++i)
                m_observer(datagrams[i], froms[i], out.outcome(i));
    }
}
