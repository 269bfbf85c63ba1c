// The listener: the only receiver on the shared socket, one datagram at a time.
#pragma once

#include "net/datagramhandler.h"
#include "net/windowitem.h"
#include "protocol/discovery.h"
#include "protocol/wire.h"

#include <QThread>
#include <functional>

struct SharedState;

class SockListenThread : public QThread
{
    Q_OBJECT
public:
    // fd: the socket that is current now; this listener never uses another.
    // sink: where the window events and pending lines go as items, all of one
    // datagram at once (the window's queue, or rfidctl's printer).
    SockListenThread(SharedState &state, int fd, EventSink &sink, QObject *parent = nullptr);

    // Clears `listen`, wakes the blocked receive and waits for the loop to end.
    // After it returns this listener emits, sends and posts nothing more.
    void stop();

    int socket() const { return m_fd; }

    // Told of every datagram once it has been handled, on the listener
    // thread, while the listener runs (a console prints the reports it
    // dispatched). Set before start().
    using Observer = std::function<void(const QByteArray &datagram, const Destination &from,
                                        DatagramHandler::Outcome outcome)>;
    void setObserver(Observer observer) { m_observer = std::move(observer); }
    // What the handler may send of its own accord (both on by default). Set before start().
    void setPolicy(const DatagramHandler::Policy &policy) { m_policy = policy; }

    bool isSockDataConnected() const;

signals:
    // Every window event with its text, while something is connected: the
    // tests that watch the listener are. The window takes its events from
    // the sink.
    void Sock_data(int dispcode, const QString &Getdata);

protected:
    void run() override;

private:
    void handOver(QVector<WindowItem> &items);

    SharedState &m_state;
    const int m_fd;
    EventSink &m_sink;
    Observer m_observer;
    DatagramHandler::Policy m_policy;
};
