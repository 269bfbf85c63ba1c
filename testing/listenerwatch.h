// A watch on the window's listeners for the tests that rebind under a flood.
#pragma once

#include "net/socklistenthread.h"
#include "testing/apptest.h"

#include <QHash>
#include <QMutex>
#include <QThread>

#include <atomic>

// Watches every listener from its own thread, through the endpoint's
// datagram tap (the session capture's hook): each datagram a listener
// receives or sends must come from the window's current listener while it
// runs, never from one that was stopped. A listener receives, sends and
// hands its batch to the window inside one hold of the run gate, so what
// holds for these holds for all it does. Declare it before the window, so
// that it outlives the window's listeners and the test's peers.
class ListenerWatch : public DatagramTap
{
public:
    ListenerWatch() = default;
    ~ListenerWatch() override { setDatagramTap(nullptr); }

    void watch(TestWindow &w)
    {
        m_state = &w.state;
        m_window = w.window.get();
        setDatagramTap(this);
    }

    std::atomic<int> seen{0};   // datagrams the listeners received and sent
    std::atomic<int> late{0};   // of them, while `listen` was down or from a listener replaced since

    void datagram(Direction, int, const char *, int, const sockaddr_in &) override
    {
        auto *listener = dynamic_cast<SockListenThread *>(QThread::currentThread());
        if (!listener)
            return;   // the GUI thread's own commands, or a peer of the test
        ++seen;
        // Read inside the run gate, which the rebinding takes before it
        // replaces the listener.
        if (m_state->listen.loadAcquire() != 1 || m_window->listener() != listener)
            ++late;
        QMutexLocker lock(&m_lock);
        ++m_seenBy[listener];
    }

    // What this listener received and sent so far.
    int seenBy(SockListenThread *listener) const
    {
        QMutexLocker lock(&m_lock);
        return m_seenBy.value(listener);
    }

private:
    SharedState *m_state = nullptr;
    MainWindow *m_window = nullptr;
    mutable QMutex m_lock;
    QHash<SockListenThread *, int> m_seenBy;
};
