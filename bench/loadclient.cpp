/*
 * Plays the card readers of the benchmark over UDP on the loopback: it sends reports in batches
 * and tallies what the server answers. open() comes first, since it makes the sockets and the
 * encoded reports that the rest draw on. sendBatch() takes its datagrams from report(), while
 * replies come in through drain(), which passes them to count(). settle() ends a run by finding
 * out when the server was done, from numbered markers if it has a window and from silence on the
 * sockets if not.
 */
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

namespace {

// Reader `reader`'s C1: from 127.0.0.1, the card number carrying the packet
// number (card bytes 12 34, then the packet number low byte first), the
// hardware serial naming the reader.
QByteArray cardReport(int reader, quint16 deviceNo, quint16 packet)
{
    CardReport c;
    c.kind = Kind::IcCard;
    c.address = Ipv4::fromValue(0x7F000001);
    c.deviceNo = deviceNo;
    c.packet = packet;
    // The codec writes the number low byte first, so packet 0x0102 gives 0x01023412, sent as 12 34
    // 02 01.
    c.cardNumber = 0x3412u | quint32(packet) << 16;
    c.hardwareSerial = QByteArray::fromHex("A0B1C2") + char(reader);
    return encode(c);
}

// The F2 of the flood: reader `address` on 192.168.1.x, as a reader reports
// itself at power-on.
QByteArray deviceInfo(Ipv4 address)
{
    DeviceInfoReport r;
    r.address = address;
    r.mask = Ipv4::fromValue(0xFFFFFF00);
    r.port = kReaderPort;
    r.deviceNo = 1;
    r.gateway = Ipv4::fromValue(0xC0A80101);
    r.gatewayMac = QByteArray::fromHex("001122334455");
    r.server = Ipv4::fromValue(0xC0A80164);
    r.serverMac = QByteArray::fromHex("66778899AABB");
    r.flagsLow = 0x02;
    r.flagsHigh = 0x25;
    r.factorySerial = QByteArray::fromHex("12345678");
    r.hardwareSerial = QByteArray::fromHex("A1B2C3D4E5F60708");
    return encode(r);
}

[[noreturn]] void refuse(const char *what)
{
    std::fprintf(stderr, "rfidbench: %s\n", what);
    std::exit(1);
}

} // namespace

void Client::open(int readers)
{
    for (int i = 0; i < readers; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // Room for every reply of a long flood: a reply lost here would be
        // charged to the server. Forced past rmem_max where allowed.
        const int big = 64 << 20;
        // The forced request needs a privilege; without it the plain one is cut to the system's
        // limit.
        if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big) != 0)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&self), sizeof self) != 0) {
            std::perror("bind reader");
            std::exit(1);
        }
        // The bind left the port zero, so the system chose one; clientDrops() needs it to look up
        // the socket's losses.
        socklen_t len = sizeof self;
        getsockname(fd, reinterpret_cast<sockaddr *>(&self), &len);
        m_fds.push_back(fd);
        m_ports.push_back(ntohs(self.sin_port));
    }
    // Kept out of m_fds, so drain() does not read it and nothing sent back to a marker enters the
    // tally.
    m_marker = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    encodeReports(readers);
}

// The load loops send hundreds of thousands of reports a second and must
// not encode one each: every card report they can send is encoded here, and
// the F2, whose address is new with every report (no pool could hold them
// all), once, with the place of its address.
void Client::encodeReports(int readers)
{
    m_ackSize = ackSize();
    m_replySize = replySize();

    m_reportSize = cardReport(0, 0, 0).size();
    // One fixed size lets report() find an entry by multiplication: reader 2's packet 5 starts at
    // (2 * kPackets + 5) * m_reportSize.
    const auto put = [&](std::vector<uint8_t> &pool, size_t at, const QByteArray &report) {
        if (report.size() != m_reportSize)
            refuse("the card reports are not all of one size");
        std::memcpy(pool.data() + at * size_t(m_reportSize), report.constData(), size_t(m_reportSize));
    };
    m_repeats.resize(size_t(readers) * size_t(m_reportSize));
    m_newReports.resize(size_t(readers) * kPackets * size_t(m_reportSize));
    for (int r = 0; r < readers; ++r) {
        // Device and packet number stay fixed, so a reader's repeat is the same bytes each time
        // and, after the first, draws an acknowledgement without a reply.
        put(m_repeats, size_t(r), cardReport(r, 777, 7));
        for (int p = 0; p < kPackets; ++p)
            put(m_newReports, size_t(r) * kPackets + size_t(p), cardReport(r, quint16(1000 + r), quint16(p)));
    }

    const QByteArray f2 = deviceInfo(Ipv4());
    m_deviceInfoSize = f2.size();
    m_deviceInfoAddressAt = fieldAt(f2, deviceInfo(Ipv4::fromValue(0xFFFFFFFF)));
    if (m_deviceInfoAddressAt < 0 || m_deviceInfoAddressAt + 4 > m_deviceInfoSize)
        refuse("no address found in the F2");
    // The four different bytes of 0x01020304 would show a wrong byte order, and comparing whole
    // frames would show any other field that depends on the address.
    for (const quint32 address : {1u, 0x01020304u, 0xFFFFFFFEu}) {
        QByteArray written = f2;
        std::memcpy(written.data() + m_deviceInfoAddressAt, Ipv4::fromValue(address).b.data(), 4);
        if (written != deviceInfo(Ipv4::fromValue(address)))
            refuse("an F2 with its address written over differs from the codec's");
    }
    // One copy per slot, because sendmmsg reads the whole batch at once: with a shared buffer
    // every datagram would carry the last address written.
    m_deviceInfo.resize(size_t(kBatch) * size_t(m_deviceInfoSize));
    for (int slot = 0; slot < kBatch; ++slot)
        std::memcpy(&m_deviceInfo[size_t(slot) * size_t(m_deviceInfoSize)], f2.constData(), size_t(m_deviceInfoSize));
}

long long Client::clientDrops() const
{
    long long n = 0;
    for (int p : m_ports)
        n += udpDrops(p);
    return n;
}

// The result points into the client's own buffers. For the two floods it holds until the same slot
// is filled again, so a batch must use different slots; the card reports are read straight from
// their pools and ignore the slot.
const uint8_t *Client::report(int slot, int reader, Work w, int *length)
{
    if (w == DeviceFlood) {
        uint8_t *r = &m_deviceInfo[size_t(slot) * size_t(m_deviceInfoSize)];
        std::memcpy(r + m_deviceInfoAddressAt, Ipv4::fromValue(++m_distinct).b.data(), 4);
        *length = m_deviceInfoSize;
        return r;
    }
    if (w == RandomFlood) {
        // Lengths run from 0 to kMaxReport inclusive, so empty datagrams are sent too.
        uint8_t *r = m_out[slot];
        *length = int(next() % (kMaxReport + 1));
        for (int i = 0; i < *length; ++i)
            r[i] = uint8_t(next());
        return r;
    }
    *length = m_reportSize;
    // The packet counter is shared by all readers, so successive reports differ in packet number
    // whichever reader sends them. It must stay below kPackets, or the index runs into the next
    // reader's stretch.
    if (w == NewReports)
        return &m_newReports[(size_t(reader) * kPackets + ++m_packet) * size_t(m_reportSize)];
    return &m_repeats[size_t(reader) * size_t(m_reportSize)];
}

// n must not exceed kBatch, the size of the arrays here. Returns how many datagrams went out,
// which is less than n after a hard error.
int Client::sendBatch(const Side &side, int reader, Work w, int n)
{
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    for (int i = 0; i < n; ++i) {
        int length = 0;
        const uint8_t *r = report(i, reader, w, &length);
        iov[i] = {const_cast<uint8_t *>(r), size_t(length)};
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
            // The kernel has no room just now: the wait is spent emptying the reply queues, then
            // the rest is tried again. The reports are already built, so no counter advances
            // twice.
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
            // A batch that is not full means the queue was empty, which saves a call that would
            // find nothing.
            if (k < kBatch)
                break;
        }
    }
    return got;
}

// extraFd can only cut the wait short; reading it is left to the caller. The result of ppoll is
// not needed, as drain() does not block and returns 0 after a timeout.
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

// Each arrival restarts the quiet period, and maxMs bounds the whole. Waiting in 5 ms steps, it
// can overrun either limit by about that much.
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
    // Ids go on rising between calls: if this one sends 5 and 6, the counter is left at 7 and the
    // next call starts at 8. A late MARK line for 6 is then below first and ignored.
    const uint32_t first = ++m_markerId;
    int64_t lastSent = 0;
    const int64_t giveUp = nowNs() + 60LL * 1000000000;
    while (nowNs() < giveUp) {
        // A marker can be lost in a full queue like any datagram, so a new one goes out about
        // every 20 ms until one is reported.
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
                // Collects the last replies for the tally; the time returned is still the one in
                // the MARK line.
                drainQuiet(50);
                return at;
            }
        }
    }
    std::fprintf(stderr, "the program's window did not catch up within 60 s\n");
    return nowNs();
}

// Makes the repeated header the server's latest, so that the reply a new header draws is over
// before repeats are measured.
void Client::prime(Side &side)
{
    sendBatch(side, 0, Repeats, 1);
    drainQuiet(60);
}

void Client::count(const uint8_t *b, unsigned len)
{
    // Kind and length must both match, so a frame of the right kind but another size counts as
    // other.
    const std::optional<quint8> kind = kindOf(m_view(b, int(len)));
    if (kind == Kind::Ack && int(len) == m_ackSize)
        ++m_tally.acks;
    else if (kind == Kind::DisplayBeep && int(len) == m_replySize)
        ++m_tally.replies;
    else
        ++m_tally.other;
}

// A xorshift generator: the same starting state gives the same flood, and the state must not be
// zero, which would yield zeros for ever.
uint64_t Client::next()
{
    m_random ^= m_random << 13;
    m_random ^= m_random >> 7;
    m_random ^= m_random << 17;
    return m_random;
}

} // namespace bench
