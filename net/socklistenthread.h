// The listener: the only receiver on the shared socket. It takes what
// arrived in batches, handles each datagram in turn, sends what they send in
// one call, and hands their records on.
#pragma once

#include "net/datagramhandler.h"

#include <QThread>

struct SharedState;
class BatchSink;

class SockListenThread : public QThread
{
public:
    // fd: the socket that is current now; this listener never uses another.
    // sink: where each batch goes once it is carried out (the window's
    // queue, or rfidctl's printer).
    SockListenThread(SharedState &state, int fd, BatchSink &sink, QObject *parent = nullptr);

    // Clears `listen`, wakes the blocked receive and waits for the loop to end.
    // After it returns this listener shows, sends and posts nothing more.
    void stop();

    int socket() const { return m_fd; }

    // What the handler may send of its own accord (both on by default), and
    // how much it decodes. Set before start().
    void setPolicy(const DatagramHandler::Policy &policy) { m_policy = policy; }

protected:
    void run() override;

private:
    SharedState &m_state;
    const int m_fd;
    BatchSink &m_sink;
    DatagramHandler::Policy m_policy;
};
