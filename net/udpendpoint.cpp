/*
 * Opens, uses, wakes and closes IPv4 UDP sockets, and shows the traffic to one optional
 * process-wide tap. A caller gets a descriptor from openBoundSocket(), passes it to the send and
 * receive calls, and ends with closeSocket(). Destinations given as text pass through toSockaddr()
 * before a send, and senders come back through Peer::of(). The tap pointer is the only state kept
 * here, and it is atomic because sending and receiving may happen on different threads.
 */
#include "net/udpendpoint.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The release store in setDatagramTap() pairs with the acquire loads, so a thread that sees the
// pointer also sees the tap fully built. The tap is not owned here.
std::atomic<DatagramTap *> g_tap{nullptr};

} // namespace

void setDatagramTap(DatagramTap *tap)
{
    g_tap.store(tap, std::memory_order_release);
}

DatagramTap *datagramTap()
{
    return g_tap.load(std::memory_order_acquire);
}

void tapReceived(int fd, const char *data, int size, const sockaddr_in &from)
{
    if (DatagramTap *tap = g_tap.load(std::memory_order_acquire))
        tap->datagram(DatagramTap::Received, fd, data, size, from);
}

Peer Peer::of(const sockaddr_in &sa)
{
    Peer p;
    std::memcpy(p.address.b.data(), &sa.sin_addr.s_addr, 4);   // network order is dotted order
    p.port = ntohs(sa.sin_port);
    return p;
}

sockaddr_in Peer::sockaddr() const
{
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr.s_addr, address.b.data(), 4);
    return sa;
}

QStringList localIPv4Addresses()
{
    QStringList out;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (ifaddrs *it = list; it; it = it->ifa_next) {
        // An interface entry may carry no address at all, so the pointer is tested before the
        // family is read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        out << addressText(reinterpret_cast<const sockaddr_in *>(it->ifa_addr)->sin_addr);
    }
    freeifaddrs(list);
    return out;
}

QString addressText(const in_addr &address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return QString::fromLatin1(text);
}

bool toSockaddr(const QString &address, qint64 port, sockaddr_in *sa)
{
    // The range is tested before the port is narrowed to quint16, where 65536 would turn into port
    // 0.
    if (port < 0 || port > 65535)
        return false;
    *sa = {};
    sa->sin_family = AF_INET;
    sa->sin_port = htons(quint16(port));
    const QByteArray ascii = address.toLatin1();
    // toLatin1() maps what it cannot represent to '?', which inet_pton refuses.
    return inet_pton(AF_INET, ascii.constData(), &sa->sin_addr) == 1;
}

// Once a socket exists, each early return leaves it in result.fd, so the caller must close it even
// when ok is false.
BindResult openBoundSocket(const QString &address, qint64 port, int options)
{
    BindResult result;
    result.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | ((options & kNonBlocking) ? SOCK_NONBLOCK : 0), 0);
    if (result.fd < 0) {
        result.error = errno;
        return result;
    }
    const int on = 1;
    if ((options & kBroadcast) && setsockopt(result.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        result.error = errno;
        return result;
    }
    // SO_REUSEADDR has to be set before bind() to count for it, so the options come first.
    if ((options & kShared) && setsockopt(result.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        result.error = errno;
        return result;
    }
    const int rcvbuf = kSocketReceiveBuffer;
    setsockopt(result.fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);   // best effort
    sockaddr_in sa;
    if (!toSockaddr(address, port, &sa)) {
        // No system call failed here, so errno says nothing about the bad address or port and
        // EINVAL is given by hand.
        result.error = EINVAL;
        return result;
    }
    result.ok = ::bind(result.fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
    if (!result.ok)
        result.error = errno;
    return result;
}

bool sendDatagram(int fd, const QByteArray &frame, const Destination &to)
{
    if (fd < 0)
        return false;
    sockaddr_in sa;
    return toSockaddr(to.address, to.port, &sa) && sendDatagramTo(fd, frame, sa);
}

bool sendDatagramTo(int fd, const QByteArray &frame, const sockaddr_in &sa)
{
    ssize_t n;
    do {
        // A signal can interrupt the call before anything was sent, so EINTR just repeats it.
        n = ::sendto(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    } while (n < 0 && errno == EINTR);
    if (n != frame.size())
        return false;
    if (DatagramTap *tap = g_tap.load(std::memory_order_acquire))
        tap->datagram(DatagramTap::Sent, fd, frame.constData(), frame.size(), sa);
    return true;
}

int sendDatagrams(int fd, const OutgoingDatagram *datagrams, int count)
{
    // Larger counts go out in rounds: 150 datagrams take calls of 64, 64 and 22 when none is
    // refused.
    constexpr int kMost = 64;
    mmsghdr msgs[kMost];
    iovec iov[kMost];
    int done = 0;
    while (done < count) {
        const int n = qMin(kMost, count - done);
        for (int i = 0; i < n; ++i) {
            const OutgoingDatagram &d = datagrams[done + i];
            iov[i].iov_base = const_cast<char *>(d.data);
            iov[i].iov_len = size_t(d.size);
            msgs[i] = {};
            msgs[i].msg_hdr.msg_name = const_cast<sockaddr_in *>(&d.to);
            msgs[i].msg_hdr.msg_namelen = sizeof d.to;
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        int sent;
        do {
            sent = ::sendmmsg(fd, msgs, unsigned(n), 0);
        } while (sent < 0 && errno == EINTR);
        if (sent > 0) {
            if (DatagramTap *tap = g_tap.load(std::memory_order_acquire))
                for (int i = 0; i < sent; ++i)
                    tap->datagram(DatagramTap::Sent, fd, datagrams[done + i].data, datagrams[done + i].size,
                                  datagrams[done + i].to);
            // Moved on only after the tap loop, which still indexes from the old value.
            done += sent;
        }
        // A short round ends the sending. Of 100 datagrams, a first call that sends 64 and a
        // second that fails give 64; -1 is returned only when nothing went at all.
        if (sent < n)
            return done == 0 && sent < 0 ? -1 : done;
    }
    return done;
}

int receiveDatagram(int fd, char *buffer, int capacity, Destination *from)
{
    sockaddr_in sa = {};
    socklen_t len = sizeof sa;
    // A datagram longer than capacity is cut and its rest is lost; without MSG_TRUNC the count
    // covers only the bytes kept.
    const ssize_t n = ::recvfrom(fd, buffer, size_t(capacity), 0, reinterpret_cast<sockaddr *>(&sa), &len);
    if (n < 0)
        return -1;
    tapReceived(fd, buffer, int(qMin<ssize_t>(n, capacity)), sa);
    if (from)
        *from = Peer::of(sa).destination();
    return int(n);
}

void wakeReceiver(int fd)
{
    // On an unbound or unconnected datagram socket shutdown() reports ENOTCONN,
    // yet it still marks the socket shut and wakes every blocked receive.
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void closeSocket(int fd)
{
    if (fd < 0)
        return;
    // The tap hears of it before close(), because afterwards another thread may be given the same
    // number at once.
    if (DatagramTap *tap = g_tap.load(std::memory_order_acquire))
        tap->socketClosed(fd);
    ::close(fd);
}

int boundPort(int fd)
{
    // After a bind to port 0 the kernel has picked the port, so it is asked for here and turned
    // into host order.
    sockaddr_in sa = {};
    socklen_t len = sizeof sa;
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return -1;
    return ntohs(sa.sin_port);
}
