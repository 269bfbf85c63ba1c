/*
 * Receives datagrams on a thread of its own and passes them to a DatagramHandler, whose effects go
 * through an outlet tied to the run flag. run() loops while `listen` is 1; stop(), called from
 * another thread, clears the flag under the run gate, wakes the receive and waits for the loop to
 * end. An effect already under way finishes first, later ones are dropped.
 */
#include "reports/socklistenthread.h"

#include "app/sharedstate.h"
#include "app/udpendpoint.h"
#include "commands/texts.h"
#include "reports/datagramhandler.h"
#include "reports/outlet.h"
#include "ui/edituithread.h"

#include <QMutexLocker>
#include <cerrno>

namespace {

// Everything the listener does to the world passes the run gate: once the GUI
// thread has cleared `listen` under it, nothing more leaves this listener.
class ListenerOutlet : public Outlet
{
public:
    ListenerOutlet(SockListenThread &owner, SharedState &state, int fd, EditUIThread *poster)
        : m_owner(owner), m_state(state), m_fd(fd), m_poster(poster) {}

    void emitEvent(int code, const QString &text) override
    {
        QMutexLocker gate(&m_state.runGate);
        // Tested with the gate held, so stop() cannot clear the flag between this test and the
        // emit.
        if (m_state.listen.loadAcquire() == 1)
            emit m_owner.Sock_data(code, text);
    }
    bool send(const QByteArray &frame, const Destination &to) override
    {
        QMutexLocker gate(&m_state.runGate);
        if (m_state.listen.loadAcquire() != 1)
            return false;
        return sendDatagram(m_fd, frame, to);
    }
    void postLine(const QString &line) override
    {
        QMutexLocker gate(&m_state.runGate);
        if (m_state.listen.loadAcquire() != 1)
            return;
        m_state.postPendingLine(line);
        if (m_poster)
            emit m_poster->update_data(line);
    }

private:
    SockListenThread &m_owner;
    SharedState &m_state;
    const int m_fd;
    EditUIThread *m_poster;
};

} // namespace

SockListenThread::SockListenThread(SharedState &state, int fd, EditUIThread *poster, QObject *parent)
    : QThread(parent), m_state(state), m_fd(fd), m_poster(poster)
{
}

void SockListenThread::stop()
{
    {
        QMutexLocker gate(&m_state.runGate);
        m_state.listen.storeRelease(0);
    }
    // The gate must be free by now: a listener blocked on it in its outlet could not return, and
    // wait() would hang.
    wakeReceiver(m_fd);
    wait();
}

void SockListenThread::run()
{
    ListenerOutlet out(*this, m_state, m_fd, m_poster);
    DatagramHandler handler(m_state, out);
    char buffer[kReceiveBufferSize];
    // `listen` must already be 1 when the thread starts, or the loop ends at once.
    while (m_state.listen.loadAcquire() == 1) {
        Destination from;
        const int n = receiveDatagram(m_fd, buffer, sizeof buffer, &from);
        // The flag may have been cleared during the receive; what arrived then is dropped
        // unhandled.
        if (m_state.listen.loadAcquire() != 1)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.emitEvent(kEventLog, Texts::restartLine());
            // A socket that keeps failing must not turn this loop into a busy spin.
            QThread::msleep(50);
            continue;
        }
        handler.handle(QByteArray(buffer, n), from);
    }
}
