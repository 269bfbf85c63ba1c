#include "net/socklistenthread.h"

#include "net/listenerbatch.h"
#include "net/sharedstate.h"
#include "net/udpendpoint.h"

#include <QMutexLocker>
#include <cerrno>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

SockListenThread::SockListenThread(SharedState &state, int fd, BatchSink &sink, QObject *parent)
    : QThread(parent), m_state(state), m_fd(fd), m_sink(sink)
{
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

void SockListenThread::run()
{
    // Everything the listener does to the world happens inside the run gate:
    // once the GUI thread has cleared `listen` under it, nothing more leaves
    // this listener. The loop holds the gate around the handling of one
    // batch: a stop waits at most for the batch in hand, and a flood saves a
    // lock and an unlock for every datagram.
    const int fd = m_fd;
    ListenerBatch batch([fd](const OutgoingDatagram *d, int n) { return sendDatagrams(fd, d, n); });
    DatagramHandler handler(m_state);
    handler.setPolicy(m_policy);

    // Under a burst, a system call for every datagram costs more than the
    // handling of a repeat; so one call takes everything already queued (up
    // to a batch), blocking only until the first datagram is there. Each one
    // still gets its own 1024 bytes and is handled completely, in arrival
    // order, before the next; a lone datagram is received as by recvfrom().
    constexpr int kBurst = ListenerBatch::kMost;
    std::vector<char> storage(size_t(kBurst) * kReceiveBufferSize);
    sockaddr_in senders[kBurst];
    iovec iov[kBurst];
    mmsghdr msgs[kBurst];
    for (int i = 0; i < kBurst; ++i) {
        iov[i].iov_base = storage.data() + size_t(i) * kReceiveBufferSize;
        iov[i].iov_len = kReceiveBufferSize;
        msgs[i] = {};
        msgs[i].msg_hdr.msg_name = &senders[i];
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }

    while (m_state.listen.loadAcquire() == 1) {
        for (int i = 0; i < kBurst; ++i) {
            senders[i] = {};
            msgs[i].msg_hdr.msg_namelen = sizeof senders[i];
        }
        const int count = ::recvmmsg(m_fd, msgs, kBurst, MSG_WAITFORONE, nullptr);
        if (m_state.listen.loadAcquire() != 1)
            break;
        if (count < 0 && errno == EINTR)
            continue;
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        QMutexLocker gate(&m_state.runGate);
        if (m_state.listen.loadAcquire() != 1)
            return;
        batch.begin(now);
        if (count < 0) {
            batch.receiveFailed();
        } else {
            for (int i = 0; i < count; ++i) {
                const char *bytes = static_cast<const char *>(iov[i].iov_base);
                const int n = int(msgs[i].msg_len);
                tapReceived(m_fd, bytes, n, senders[i]);
                batch.handle(handler, bytes, n, Peer::of(senders[i]));
            }
        }
        batch.finish();
        if (batch.posted())
            m_state.enablePendingLines();
        m_sink.take(batch);
        gate.unlock();
        // A socket that keeps failing must not turn this loop into a busy spin.
        if (count < 0)
            QThread::msleep(50);
    }
}
