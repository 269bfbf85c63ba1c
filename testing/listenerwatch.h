// A watch on the window's listeners for the tests that rebind under a flood.
#pragma once

#include "net/socklistenthread.h"
#include "testing/apptest.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <atomic>
#include <sys/syscall.h>
#include <unistd.h>

// Watches every listener from its own thread, through the endpoint's
// datagram tap (the session capture's hook): each datagram a listener
// receives or sends must come while `listen` is up, and never from a
// listener that was stopped. A listener receives, sends and hands its batch
// to the window inside one hold of the run gate, so what holds for these
// holds for all it does. Declare it before the window, so that it outlives
// the window's listeners and the test's peers.
//
// Listeners are told apart by their threads' ids, which the system does not
// give again soon; the address of a listener that was deleted may be taken
// by the next one at once.
class ListenerWatch : public DatagramTap
{
public:
    ListenerWatch() = default;
    ~ListenerWatch() override { setDatagramTap(nullptr); }

    void watch(TestWindow &w)
    {
        m_state = &w.state;
        setDatagramTap(this);
    }

    std::atomic<int> seen{0};   // datagrams the listeners received and sent
    std::atomic<int> late{0};   // of them, while `listen` was down or from a stopped listener

    void datagram(Direction, int, const char *, int, const sockaddr_in &) override
    {
        auto *listener = dynamic_cast<SockListenThread *>(QThread::currentThread());
        if (!listener)
            return;   // the GUI thread's own commands, or a peer of the test
        thread_local const qint64 thread = qint64(::syscall(SYS_gettid));
        ++seen;
        QMutexLocker lock(&m_lock);
        m_threadOf[listener] = thread;
        ++m_seenBy[thread];
        if (m_state->listen.loadAcquire() != 1 || m_stopped.contains(thread))
            ++late;
    }

    // On the GUI thread, before a rebinding: the thread of the listener
    // that is about to be stopped (0 if it was never seen at work).
    qint64 threadOf(SockListenThread *listener) const
    {
        QMutexLocker lock(&m_lock);
        return m_threadOf.value(listener);
    }
    // After it: that listener was stopped.
    void stopped(qint64 thread)
    {
        QMutexLocker lock(&m_lock);
        if (thread)
            m_stopped.insert(thread);
    }
    // What this listener received and sent so far, once it was seen at
    // work (before that, its address may still name a stopped one).
    int seenBy(SockListenThread *listener) const
    {
        QMutexLocker lock(&m_lock);
        const qint64 thread = m_threadOf.value(listener);
        return m_stopped.contains(thread) ? 0 : m_seenBy.value(thread);
    }

private:
    SharedState *m_state = nullptr;
    mutable QMutex m_lock;
    QHash<SockListenThread *, qint64> m_threadOf;
    QHash<qint64, int> m_seenBy;
    QSet<qint64> m_stopped;
};
