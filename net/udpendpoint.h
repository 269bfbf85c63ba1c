// The program's one IPv4 UDP endpoint, on plain POSIX sockets: the listener
// needs a receive that blocks without a time limit and can be woken from the
// GUI thread, which a blocking recvfrom() and shutdown() give directly.
#pragma once

#include "protocol/ipv4.h"
#include "protocol/wire.h"

#include <QStringList>
#include <netinet/in.h>

// A datagram's sender, where its answers go, as the socket has it.
struct Peer
{
    Ipv4 address;
    quint16 port = 0;

    static Peer of(const sockaddr_in &sa);
    sockaddr_in sockaddr() const;
    // The dotted address and the port.
    Destination destination() const { return {address.text(), port}; }
    // "address:port".
    QString text() const { return destination().text(); }

    friend bool operator==(const Peer &a, const Peer &b) { return a.address == b.address && a.port == b.port; }
};

// Every IPv4 address of every interface, loopback included, in the system's order.
QStringList localIPv4Addresses();

// Socket receive buffer asked for: room for a burst of reports from many readers
// while the listener is busy, so that no acknowledgement is lost to a full queue.
constexpr int kSocketReceiveBuffer = 4 * 1024 * 1024;

struct BindResult
{
    int fd = -1;       // the socket, whenever one was created (also when the bind failed)
    bool ok = false;
    int error = 0;     // errno of what failed
};

// How a socket is opened besides being bound.
enum SocketOption {
    kBroadcast = 1,     // may send to 255.255.255.255
    kShared = 2,        // SO_REUSEADDR: several sockets on one broadcast address and port
    kNonBlocking = 4,   // for a receiver driven by an event loop
};

// An IPv4 datagram socket bound to address:port, with the room for bursts
// below and the options asked for (by default broadcast permission).
BindResult openBoundSocket(const QString &address, qint64 port, int options = kBroadcast);

// One datagram to `to`; false when there is no socket, the address is not a
// dotted IPv4 address, the port is outside 0..65535, or the send fails.
bool sendDatagram(int fd, const QByteArray &frame, const Destination &to);

// The two halves of sendDatagram(), for a sender that keeps the socket form
// of a destination it sends to again and again. toSockaddr() is false for
// the address and port that sendDatagram() refuses.
bool toSockaddr(const QString &address, qint64 port, sockaddr_in *sa);
bool sendDatagramTo(int fd, const QByteArray &frame, const sockaddr_in &sa);

// Several datagrams in one system call (sendmmsg), in order, each shown to
// the tap once it went. How many went: all, or up to the first the socket
// refused (-1 when that was the first).
struct OutgoingDatagram
{
    const char *data;
    int size;
    sockaddr_in to;
};
int sendDatagrams(int fd, const OutgoingDatagram *datagrams, int count);

// The dotted text of an IPv4 address.
QString addressText(const in_addr &address);

// Blocks until a datagram arrives (at most `capacity` bytes kept) or the socket
// is shut down. Returns the byte count, 0 for an empty datagram or a shutdown,
// -1 on error (errno set).
int receiveDatagram(int fd, char *buffer, int capacity, Destination *from);

// Sees every datagram the process sends or receives through this endpoint
// code, with the socket and the peer: session captures hook in here. It is
// called on the sending or receiving thread, right on the listener's path,
// so it must only hand the datagram over and return.
class DatagramTap
{
public:
    enum Direction { Received, Sent };
    virtual ~DatagramTap() = default;
    virtual void datagram(Direction direction, int fd, const char *data, int size, const sockaddr_in &peer) = 0;
    // The socket is about to be closed (closeSocket()): its number may be
    // reused for a socket bound elsewhere.
    virtual void socketClosed(int fd) { (void)fd; }
};

// One tap for the whole process, or nullptr for none; set it before the
// first socket is used and keep it alive until the last one is closed. A
// second tap passes everything on to the one it found (datagramTap()).
void setDatagramTap(DatagramTap *tap);
DatagramTap *datagramTap();
// For a receiver that takes its datagrams by other means (recvmmsg,
// recvfrom): hands one received datagram to the tap, if there is one.
void tapReceived(int fd, const char *data, int size, const sockaddr_in &from);

// A datagram in a plain buffer as the QByteArray the codec reads, without a
// copy and without an allocation per datagram: Qt points the one raw-data
// array at each buffer in turn. The bytes must outlive the use of the view.
class DatagramView
{
public:
    const QByteArray &operator()(const void *data, int size)
    {
        // An empty view would drop the array Qt reuses.
        if (size <= 0)
            return m_empty;
        m_view.setRawData(static_cast<const char *>(data), uint(size));
        return m_view;
    }

private:
    QByteArray m_view;
    const QByteArray m_empty;
};

// Makes a receive blocked on fd return at once, and every later one.
void wakeReceiver(int fd);
void closeSocket(int fd);
// The port the socket is bound to (for a bind to port 0), or -1.
int boundPort(int fd);
