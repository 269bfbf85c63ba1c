#include "bench/loadclient.h"

#include "bench/benchutil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/socket.h>

namespace bench {

void Client::open(int readers)
{
    for (int i = 0; i < readers; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // Room for every reply of a long flood: a reply lost here would be
        // charged to the server. Forced past rmem_max where allowed.
        const int big = 64 << 20;
        if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big) != 0)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&self), sizeof self) != 0) {
            std::perror("bind reader");
            std::exit(1);
        }
        socklen_t len = sizeof self;
        getsockname(fd, reinterpret_cast<sockaddr *>(&self), &len);
        m_fds.push_back(fd);
        m_ports.push_back(ntohs(self.sin_port));
    }
    m_marker = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

long long Client::clientDrops() const
{
    long long n = 0;
    for (int p : m_ports)
        n += udpDrops(p);
    return n;
}

int Client::report(uint8_t *r, int reader, Work w)
{
    if (w == DeviceFlood) {
        static const uint8_t f2[47] = {0xF2, 0xC0, 0xA8, 0x01, 0xE4, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x99, 0x01,
                                       0x00, 0xC0, 0xA8, 0x01, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0xC0,
                                       0xA8, 0x01, 0x64, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0x02, 0x25, 0x12,
                                       0x34, 0x56, 0x78, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x08};
        std::memcpy(r, f2, sizeof f2);
        const uint32_t n = ++m_distinct;
        r[1] = uint8_t(n >> 24), r[2] = uint8_t(n >> 16), r[3] = uint8_t(n >> 8), r[4] = uint8_t(n);
        return int(sizeof f2);
    }
    if (w == RandomFlood) {
        const int length = int(next() % (kMaxReport + 1));
        for (int i = 0; i < length; ++i)
            r[i] = uint8_t(next());
        return length;
    }
    std::memset(r, 0, bench::kReportSize);
    r[0] = 0xC1;
    r[1] = 127, r[2] = 0, r[3] = 0, r[4] = 1;
    uint16_t dev = 777, packet = 7;
    if (w == NewReports) {
        dev = uint16_t(1000 + reader);
        packet = ++m_packet;
    }
    r[5] = uint8_t(dev), r[6] = uint8_t(dev >> 8);
    r[7] = uint8_t(packet), r[8] = uint8_t(packet >> 8);
    r[10] = 0x12, r[11] = 0x34, r[12] = uint8_t(packet), r[13] = uint8_t(packet >> 8);
    r[14] = 0xA0, r[15] = 0xB1, r[16] = 0xC2, r[17] = uint8_t(reader);
    return bench::kReportSize;
}

int Client::sendBatch(const Side &side, int reader, Work w, int n)
{
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    for (int i = 0; i < n; ++i) {
        const int length = report(m_out[i], reader, w);
        iov[i] = {m_out[i], size_t(length)};
        msgs[i] = {};
        msgs[i].msg_hdr.msg_name = const_cast<sockaddr_in *>(&side.addr);
        msgs[i].msg_hdr.msg_namelen = sizeof side.addr;
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    int sent = 0;
    while (sent < n) {
        const int k = ::sendmmsg(m_fds[size_t(reader)], msgs + sent, unsigned(n - sent), 0);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == ENOBUFS) {
                drain();
                continue;
            }
            std::perror("sendmmsg");
            break;
        }
        sent += k;
    }
    return sent;
}

int Client::drain()
{
    int got = 0;
    for (int fd : m_fds) {
        for (;;) {
            mmsghdr msgs[kBatch];
            iovec iov[kBatch];
            for (int i = 0; i < kBatch; ++i) {
                iov[i] = {m_in[i], sizeof m_in[i]};
                msgs[i] = {};
                msgs[i].msg_hdr.msg_iov = &iov[i];
                msgs[i].msg_hdr.msg_iovlen = 1;
            }
            const int k = ::recvmmsg(fd, msgs, kBatch, MSG_DONTWAIT, nullptr);
            if (k <= 0)
                break;
            for (int i = 0; i < k; ++i)
                count(m_in[i], msgs[i].msg_len);
            got += k;
            if (k < kBatch)
                break;
        }
    }
    return got;
}

int Client::waitAndDrain(int64_t waitNs, int extraFd)
{
    std::vector<pollfd> p;
    for (int fd : m_fds)
        p.push_back({fd, POLLIN, 0});
    if (extraFd >= 0)
        p.push_back({extraFd, POLLIN, 0});
    const timespec ts{time_t(waitNs / 1000000000), long(waitNs % 1000000000)};
    ::ppoll(p.data(), p.size(), &ts, nullptr);
    return drain();
}

void Client::drainQuiet(int quietMs, int maxMs)
{
    const int64_t start = nowNs();
    int64_t last = nowNs();
    while (nowNs() - last < int64_t(quietMs) * 1000000 && nowNs() - start < int64_t(maxMs) * 1000000) {
        if (waitAndDrain(5000000) > 0)
            last = nowNs();
    }
}

void Client::sendMarker(const Side &side, uint32_t id)
{
    uint8_t m[bench::kMarkerSize] = {bench::kMarkerKind, bench::kMarkerTag, uint8_t(id), uint8_t(id >> 8),
                                     uint8_t(id >> 16), uint8_t(id >> 24), 0, 0};
    ::sendto(m_marker, m, sizeof m, 0, reinterpret_cast<const sockaddr *>(&side.addr), sizeof side.addr);
}

int64_t Client::settle(Side &side)
{
    if (!side.window) {
        drainQuiet(150);
        return nowNs();
    }
    const uint32_t first = ++m_markerId;
    int64_t lastSent = 0;
    const int64_t giveUp = nowNs() + 60LL * 1000000000;
    while (nowNs() < giveUp) {
        if (nowNs() - lastSent > 20000000) {
            sendMarker(side, m_markerId);
            lastSent = nowNs();
            ++m_markerId;
        }
        waitAndDrain(2000000, side.child->out);
        std::string line;
        while (side.child->readLine(&line, 0)) {
            unsigned id = 0;
            long long at = 0;
            if (std::sscanf(line.c_str(), "MARK %u %lld", &id, &at) == 2 && id >= first) {
                drainQuiet(50);
                return at;
            }
        }
    }
    std::fprintf(stderr, "the program's window did not catch up within 60 s\n");
    return nowNs();
}

void Client::prime(Side &side)
{
    sendBatch(side, 0, Repeats, 1);
    drainQuiet(60);
}

void Client::count(const uint8_t *b, unsigned len)
{
    if (len == bench::kAckSize && b[0] == 0x69)
        ++m_tally.acks;
    else if (len == bench::kReplySize && b[0] == 0x5A)
        ++m_tally.replies;
    else
        ++m_tally.other;
}

uint64_t Client::next()
{
    m_random ^= m_random << 13;
    m_random ^= m_random >> 7;
    m_random ^= m_random << 17;
    return m_random;
}

} // namespace bench
