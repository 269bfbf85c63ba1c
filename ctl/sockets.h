// rfidctl's sockets and send paths: the bound socket of a verb, a receive
// with a time limit, the outlets the window's builders send through, and the
// session recording (--capture, --log) every datagram and line goes into.
#pragma once

#include "ctl/arguments.h"
#include "net/builders.h"
#include "net/outlet.h"
#include "protocol/wire.h"

#include <optional>

// The recording of the run, from before the verb's first socket to after its
// last; started by parseVerb() for a verb with --capture or --log.
void startRecording(const RecordingOptions &options);
// The full log of --log, if the verb has one: the window's lines.
void logLine(const QString &line);
// The send or receive log line of a datagram, made only when there is a log.
void logSent(const Destination &to, const QByteArray &frame);
void logReceived(const Destination &from, const QByteArray &datagram);
class RecordView;
// Every line of a record, made on the log's own thread.
void logRecord(const RecordView &record);

// The socket of a verb, closed with it.
struct BoundSocket
{
    int fd = -1;
    Destination local;
    BoundSocket() = default;
    BoundSocket(const BoundSocket &) = delete;
    BoundSocket &operator=(const BoundSocket &) = delete;
    ~BoundSocket();
};
// Where to bind: ADDR[:PORT] (--bind), empty for the first local address.
Destination parseBind(const QString &text, quint16 defaultPort);
// Opens and binds; throws Exit::kSocket, naming the address and the reason, when it cannot.
void openSocket(BoundSocket &s, const Destination &at);

// One datagram within ms milliseconds, or nothing (also when a signal
// interrupts the wait).
struct Received
{
    QByteArray data;
    Destination from;
};
std::optional<Received> receiveWithin(int fd, int ms);

// The send path of the command verbs: the socket, and the send log line of
// every datagram sent printed as the window's message log shows it (human
// output) or as a "sent" object (JSON).
class SocketOutlet : public Outlet
{
public:
    SocketOutlet(int fd, Format format) : m_fd(fd), m_format(format) {}
    bool send(const QByteArray &frame, const Destination &to) override;
    void postLine(const QString &line) override;

private:
    int m_fd;
    Format m_format;
    QByteArray m_lastFrame;
    Destination m_lastTo;
};

// Takes what a builder would send without sending it: a frame is checked
// (and refused) before any socket is opened.
class HoldingOutlet : public Outlet
{
public:
    bool send(const QByteArray &frame, const Destination &) override
    {
        this->frame = frame;
        return true;
    }
    void postLine(const QString &) override {}
    QByteArray frame;
};

// Why a builder made no frame, naming the option at fault.
QString frameRefusal(FrameError error);

// Runs a builder against a holder first: a refused frame ends the verb with
// nothing on the wire, before any socket is opened. The frame it made is
// returned for the socket.
template<typename Build>
QByteArray buildOrRefuse(Build build)
{
    HoldingOutlet hold;
    const SendOutcome o = build(hold);
    if (o.error != FrameError::None)
        refuse(frameRefusal(o.error));
    return hold.frame;
}
