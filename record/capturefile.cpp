/*
 * Turns datagrams handed over by sending and listening threads into raw IPv4 packets in a capture
 * file. A caller's thread stamps the time, finds the socket's own address and queues a record; one
 * writer thread takes the records in batches, builds IP and UDP headers around each payload and
 * passes them through libpcap into a RecordFile. Both sides share the queue, while the address
 * cache has its own lock plus a generation number that a closed socket advances. Destruction
 * closes the queue before joining the writer, so records already queued are still written.
 */
#include "record/capturefile.h"

#include "record/recordfile.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kIpHeader = 20;
constexpr int kUdpHeader = 8;
// Longest datagram kept whole: what an IPv4 packet can carry.
constexpr int kMaxPayload = 65535 - kIpHeader - kUdpHeader;

quint16 ipChecksum(const unsigned char *header)
{
    quint32 sum = 0;
    for (int i = 0; i < kIpHeader; i += 2)
        sum += quint32(header[i]) << 8 | header[i + 1];
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

void put16(unsigned char *at, quint16 v)
{
    at[0] = quint8(v >> 8);
    at[1] = quint8(v);
}

} // namespace

struct CaptureFile::Impl
{
    pcap_t *pcap = nullptr;
    pcap_dumper_t *dumper = nullptr;
    RecordFile file;
    quint16 ipId = 0;
    std::uint64_t droppedReported = 0;
    bool failureReported = false;

    ~Impl()
    {
        // The stream is the RecordFile's: it closes it.
        if (pcap)
            pcap_close(pcap);
    }
};

std::unique_ptr<CaptureFile> CaptureFile::open(const QString &path, Problem problem, QString *error)
{
    auto impl = std::make_unique<Impl>();
    // A dead handle reads no device; it only carries the link type, the length limit and the
    // nanosecond precision that the file header will state. It is made before the path is opened,
    // because opening empties an existing file.
    impl->pcap = pcap_open_dead_with_tstamp_precision(DLT_IPV4, 65535, PCAP_TSTAMP_PRECISION_NANO);
    if (!impl->pcap) {
        *error = QStringLiteral("libpcap cannot make a raw IPv4 capture");
        return nullptr;
    }
    QString why;
    if (!impl->file.open(path, &why)) {
        *error = why;
        return nullptr;
    }
    impl->dumper = pcap_dump_fopen(impl->pcap, impl->file.stream());
    if (!impl->dumper) {
        *error = QString::fromLocal8Bit(pcap_geterr(impl->pcap));
        return nullptr;
    }
    // The file header goes out at once: even a capture killed in its first
    // second opens, holding no packets.
    if (pcap_dump_flush(impl->dumper) != 0 || !impl->file.flush()) {
        *error = impl->file.error();
        return nullptr;
    }
    return std::unique_ptr<CaptureFile>(new CaptureFile(path, std::move(problem), std::move(impl)));
}

namespace {
// Ids start at 1, so the 0 in a thread's fresh cache matches no capture. An id, unlike the
// object's address, also tells a later capture from a destroyed one whose entry a thread still
// remembers.
std::atomic<unsigned> g_captures{0};
}

CaptureFile::CaptureFile(const QString &path, Problem problem, std::unique_ptr<Impl> impl)
    : m_path(path), m_problem(std::move(problem)), m_impl(std::move(impl)), m_id(++g_captures)
{
    // Started in the body, once every member that run() uses has been initialised.
    m_writer = std::thread([this] { run(); });
}

CaptureFile::~CaptureFile()
{
    m_queue.close();
    if (m_writer.joinable())
        m_writer.join();
}

// Looks in three places, cheapest first: this thread's last answer without a lock, the shared list
// under the lock, then the system. A failure is not remembered, so the next datagram on that
// socket asks again.
bool CaptureFile::localAddress(int fd, sockaddr_in *local)
{
    struct Last
    {
        unsigned capture = 0;
        unsigned generation = 0;
        int fd = -1;
        sockaddr_in address;
    };
    thread_local Last last;
    // Read before the lookup: if a socket is closed meanwhile, the answer is remembered under the
    // old generation and the next call does not use it.
    const unsigned generation = m_generation.load(std::memory_order_acquire);
    if (last.capture == m_id && last.fd == fd && last.generation == generation) {
        *local = last.address;
        return true;
    }
    auto remember = [&](const sockaddr_in &sa) {
        last.capture = m_id;
        last.generation = generation;
        last.fd = fd;
        last.address = sa;
        *local = sa;
    };
    {
        std::lock_guard<std::mutex> lock(m_socketsLock);
        for (const auto &s : m_sockets) {
            if (s.first == fd) {
                remember(s.second);
                return true;
            }
        }
    }
    sockaddr_in sa = {};
    socklen_t len = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0 || sa.sin_family != AF_INET)
        return false;
    std::lock_guard<std::mutex> lock(m_socketsLock);
    m_sockets.emplace_back(fd, sa);
    remember(sa);
    return true;
}

// Descriptor numbers are reused, so without this a new socket could be recorded with the address
// of the old one. All entries for the number go, since two threads that missed together may each
// have added one.
void CaptureFile::socketClosed(int fd)
{
    std::lock_guard<std::mutex> lock(m_socketsLock);
    m_sockets.erase(std::remove_if(m_sockets.begin(), m_sockets.end(),
                                   [fd](const std::pair<int, sockaddr_in> &s) { return s.first == fd; }),
                    m_sockets.end());
    m_generation.fetch_add(1, std::memory_order_release);
}

void CaptureFile::datagram(Direction direction, int fd, const char *data, int size, const sockaddr_in &peer)
{
    Record r;
    clock_gettime(CLOCK_REALTIME, &r.time);
    r.direction = direction;
    r.peer = peer;
    if (!localAddress(fd, &r.local)) {
        r.local = {};
        r.local.sin_family = AF_INET;
    }
    r.size = std::min(std::max(size, 0), kMaxPayload);
    if (r.size <= kInline)
        std::memcpy(r.inlined, data, size_t(r.size));
    else
        r.large = QByteArray(data, r.size);
    // The byte count covers the heap copy too: 120 bytes of payload count as the record alone, 200
    // bytes as the record plus 200. A refused push needs no handling here, as the queue counts it
    // and run() reports it.
    m_queue.push(std::move(r), sizeof(Record) + size_t(r.size > kInline ? r.size : 0));
}

void CaptureFile::run()
{
    lowerThisThreadsPriority();
    std::vector<Record> batch;
    unsigned char packet[kIpHeader + kUdpHeader + kMaxPayload];
    // An idle period yields an empty batch, which writes nothing but still reaches the reports
    // below. After a failure batches are still taken, and discarded, so the queue keeps emptying.
    while (m_queue.take(batch, kFlushPeriod)) {
        Impl &d = *m_impl;
        if (!d.file.failed()) {
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const Record &r = batch[i];
                const sockaddr_in &src = r.direction == Sent ? r.local : r.peer;
                const sockaddr_in &dst = r.direction == Sent ? r.peer : r.local;
                const int size = r.size;
                unsigned char *ip = packet;
                std::memset(ip, 0, kIpHeader + kUdpHeader);
                ip[0] = 0x45;                       // IPv4, 20-byte header
                put16(ip + 2, quint16(kIpHeader + kUdpHeader + size));
                put16(ip + 4, d.ipId++);
                ip[8] = 64;                         // time to live
                ip[9] = IPPROTO_UDP;
                // Addresses and ports in a sockaddr_in are already in network byte order, so they
                // are copied as they are; put16() is for host values.
                std::memcpy(ip + 12, &src.sin_addr, 4);
                std::memcpy(ip + 16, &dst.sin_addr, 4);
                // Comes last of the IP fields, because the sum covers all the others.
                put16(ip + 10, ipChecksum(ip));
                unsigned char *udp = ip + kIpHeader;
                std::memcpy(udp, &src.sin_port, 2);
                std::memcpy(udp + 2, &dst.sin_port, 2);
                // The UDP length includes its own header: 9 payload bytes give 17 here and 37 in
                // the IP total length.
                put16(udp + 4, quint16(kUdpHeader + size));
                // UDP checksum 0: none computed, which IPv4 allows.
                std::memcpy(udp + kUdpHeader, r.data(), size_t(size));

                pcap_pkthdr header = {};
                header.ts.tv_sec = r.time.tv_sec;
                header.ts.tv_usec = r.time.tv_nsec;   // nanoseconds: the file says so
                header.caplen = header.len = bpf_u_int32(kIpHeader + kUdpHeader + size);
                pcap_dump(reinterpret_cast<u_char *>(d.dumper), &header, packet);
                // A writer short of CPU still gets its packets out piece by piece.
                if ((i + 1) % kFlushEvery == 0 && pcap_dump_flush(d.dumper) == 0)
                    d.file.flush();
            }
            if (!batch.empty() && pcap_dump_flush(d.dumper) == 0)
                d.file.flush();
        }
        if (d.file.failed() && !d.failureReported) {
            d.failureReported = true;
            if (m_problem)
                m_problem(QStringLiteral("capture %1: writing failed (%2); no more datagrams are written to it")
                              .arg(m_path, d.file.error()));
        }
        // The queue's count is cumulative, so only the increase is news: with 300 reported and 450
        // now, the text says 150 datagrams, 450 so far.
        const std::uint64_t dropped = m_queue.dropped();
        if (dropped > d.droppedReported && !d.file.failed()) {
            if (m_problem)
                m_problem(QStringLiteral("capture %1: %2 datagrams not written, the writer fell behind (%3 so far)")
                              .arg(m_path)
                              .arg(dropped - d.droppedReported)
                              .arg(dropped));
            d.droppedReported = dropped;
        }
    }
}
