// The yardsticks: the least any server can do for the readers' traffic on
// this machine, in two shapes. The plain loop: a blocking recvfrom, then
// sendto for each answer. The batched loop (--batched): a blocking recvmmsg
// that takes everything queued (up to 16, as the program's listener does),
// then one sendmmsg for the whole batch's answers. The answers: the
// acknowledgement for every datagram of a report header's length or more, and
// a second datagram, the automatic reply (a display-and-beep frame carrying
// the report's device number and its card number in decimal, blanks where the
// real one has its beep pattern, display delay and time), when the header
// differs from the previous datagram's. No decoding, no texts, no window:
// what the program does beyond this is the price of what it shows. Same
// receive buffer request as the program, so that the ratio compares work
// rather than queue room.
#include "bench/benchutil.h"

#include "net/udpendpoint.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The answer of a new report: the automatic reply, with blanks where the
// real one has its beep pattern, display delay and time. Its card number is
// there so that a load generator checking replies takes it for one.
QByteArray blankReply(quint16 deviceNo, quint32 cardNumber)
{
    return autoReplyFrame(deviceNo, ' ', ' ', cardNumber, QString(16, QLatin1Char(' ')));
}

// A report's header past its kind byte: what its acknowledgement echoes
// (ackFrame), in the same places.
constexpr int kKindBytes = int(sizeof Kind::Ack);
constexpr int kEchoed = kReportHeaderSize - kKindBytes;
constexpr int kDeviceNoBytes = int(sizeof CardReport::deviceNo);
constexpr int kCardBytes = int(sizeof CardReport::cardNumber);
constexpr int kCardDigits = 10;

// Both answers, made by the codec before the first datagram; acknowledge()
// and replyDue() write into them what changes from report to report. They
// write those bytes themselves where ackFrame() and encode() would make a new
// QByteArray per datagram: the baseline must stay the cheapest loop there is,
// two copies into buffers made once. The places are still the codec's word
// (the echoed header is ackFrame's, the device numbers' are found by
// fieldAt()), and check() holds what they make against the codec's own
// answers before the baseline serves anything.
class Answers
{
public:
    Answers()
    {
        const QByteArray ack = ackFrame(QByteArray(kReportHeaderSize, '\0'));
        const QByteArray reply = blankReply(0, 0);
        if (ack.size() != int(sizeof m_ack) || reply.size() > int(sizeof m_reply)) {
            std::fprintf(stderr, "rfidbench_baseline: the codec's answers do not fit\n");
            std::exit(1);
        }
        std::memcpy(m_ack, ack.constData(), sizeof m_ack);
        std::memcpy(m_reply, reply.constData(), size_t(reply.size()));
        m_replySize = reply.size();
        CardReport report;
        const QByteArray low = encode(report);
        report.deviceNo = 0xFFFF;
        m_reportDeviceAt = bench::fieldAt(low, encode(report));
        report.deviceNo = 0;
        report.cardNumber = 0xFFFFFFFF;
        m_reportCardAt = bench::fieldAt(low, encode(report));
        m_replyDeviceAt = bench::fieldAt(reply, blankReply(0xFFFF, 0));
        m_replyCardAt = bench::fieldAt(reply, blankReply(0, 1111111111));
    }

    const unsigned char *ack() const { return m_ack; }
    int ackSize() const { return int(sizeof m_ack); }
    const unsigned char *reply() const { return m_reply; }
    int replySize() const { return m_replySize; }

    // For a datagram of kReportHeaderSize bytes or more: its acknowledgement
    // into ack(), and then, when its header is new, its reply into reply().
    // Inlined into the loop, as the copies were when they stood there.
    Q_ALWAYS_INLINE void acknowledge(const unsigned char *datagram)
    {
        std::memcpy(m_ack + kKindBytes, datagram + kKindBytes, kEchoed);
    }
    Q_ALWAYS_INLINE bool replyDue(const unsigned char *datagram)
    {
        if (std::memcmp(datagram, m_last, kReportHeaderSize) == 0)
            return false;
        std::memcpy(m_last, datagram, kReportHeaderSize);
        std::memcpy(m_reply + m_replyDeviceAt, datagram + m_reportDeviceAt, kDeviceNoBytes);
        // The card number, low byte first, in decimal.
        quint32 card = 0;
        for (int i = kCardBytes - 1; i >= 0; --i)
            card = card << 8 | datagram[m_reportCardAt + i];
        for (int i = kCardDigits - 1; i >= 0; --i, card /= 10)
            m_reply[m_replyCardAt + i] = static_cast<unsigned char>('0' + card % 10);
        return true;
    }

    // Whether the answers made here to a report are the codec's.
    bool check() const
    {
        CardReport report;
        report.address = Ipv4::fromValue(0x7F000001);
        report.deviceNo = 0x1234;
        report.packet = 0x5678;
        report.cardNumber = 0x9ABCDEF0;
        report.hardwareSerial = QByteArray::fromHex("A0B1C2D3");
        const QByteArray bytes = encode(report);
        const auto *datagram = reinterpret_cast<const unsigned char *>(bytes.constData());
        Answers fresh = *this;
        fresh.acknowledge(datagram);
        const bool replied = fresh.replyDue(datagram);
        return m_reportDeviceAt >= kKindBytes && m_replyDeviceAt >= kKindBytes && m_reportCardAt >= kKindBytes
               && m_replyCardAt >= kKindBytes && m_replyCardAt + kCardDigits <= m_replySize && replied
               && QByteArray(reinterpret_cast<const char *>(fresh.ack()), fresh.ackSize()) == ackFrame(bytes)
               && QByteArray(reinterpret_cast<const char *>(fresh.reply()), fresh.replySize())
                      == blankReply(report.deviceNo, report.cardNumber);
    }

private:
    unsigned char m_ack[kReportHeaderSize];
    unsigned char m_reply[kReceiveBufferSize];
    int m_replySize = 0;
    int m_reportDeviceAt = -1, m_replyDeviceAt = -1, m_reportCardAt = -1, m_replyCardAt = -1;
    unsigned char m_last[kReportHeaderSize] = {};   // like the program, nine zero bytes to start with
};

} // namespace

namespace {

// The batched loop: a batch in, every answer of it out in one call. Each
// datagram's answers are its acknowledgement and, for a new header, a reply,
// copied into slots of their own so that one sendmmsg takes them all.
[[noreturn]] void serveBatched(int fd, Answers &answers)
{
    constexpr int kBurst = 16;   // as the program's listener takes them
    static unsigned char in[kBurst][kReceiveBufferSize];
    static unsigned char acks[kBurst][kReportHeaderSize];
    static unsigned char replies[kBurst][kReceiveBufferSize];
    sockaddr_in from[kBurst];
    iovec inIov[kBurst];
    mmsghdr inMsgs[kBurst];
    iovec outIov[2 * kBurst];
    mmsghdr outMsgs[2 * kBurst];
    for (int i = 0; i < kBurst; ++i) {
        inIov[i] = {in[i], sizeof in[i]};
        inMsgs[i] = {};
        inMsgs[i].msg_hdr.msg_name = &from[i];
        inMsgs[i].msg_hdr.msg_iov = &inIov[i];
        inMsgs[i].msg_hdr.msg_iovlen = 1;
    }
    for (;;) {
        for (int i = 0; i < kBurst; ++i)
            inMsgs[i].msg_hdr.msg_namelen = sizeof from[i];
        const int n = ::recvmmsg(fd, inMsgs, kBurst, MSG_WAITFORONE, nullptr);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::perror("recvmmsg");
            std::exit(1);
        }
        int out = 0;
        for (int i = 0; i < n; ++i) {
            if (inMsgs[i].msg_len < unsigned(kReportHeaderSize))
                continue;
            // One answer into its own slot, to the datagram's sender.
            auto add = [&](unsigned char *slot, const unsigned char *bytes, int size) {
                std::memcpy(slot, bytes, size_t(size));
                outIov[out] = {slot, size_t(size)};
                outMsgs[out] = {};
                outMsgs[out].msg_hdr.msg_name = &from[i];
                outMsgs[out].msg_hdr.msg_namelen = sizeof from[i];
                outMsgs[out].msg_hdr.msg_iov = &outIov[out];
                outMsgs[out].msg_hdr.msg_iovlen = 1;
                ++out;
            };
            answers.acknowledge(in[i]);
            add(acks[i], answers.ack(), answers.ackSize());
            if (answers.replyDue(in[i]))
                add(replies[i], answers.reply(), answers.replySize());
        }
        int done = 0;
        while (done < out) {
            const int sent = ::sendmmsg(fd, outMsgs + done, unsigned(out - done), 0);
            if (sent <= 0) {
                if (sent < 0 && errno == EINTR)
                    continue;
                ++done;   // the one refused is skipped, as the program does
                continue;
            }
            done += sent;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    requireIsolatedNetwork("rfidbench_baseline");
    bool batched = false;
    std::vector<char *> rest;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--batched") == 0)
            batched = true;
        else
            rest.push_back(argv[i]);
    }
    const int port = rest.size() > 0 ? std::atoi(rest[0]) : bench::kBaselinePort;
    // Outlives no benchmark: the client normally ends it long before this.
    alarm(rest.size() > 1 ? unsigned(std::atoi(rest[1])) : 3600u);

    Answers answers;
    if (!answers.check()) {
        std::fprintf(stderr, "rfidbench_baseline: its answers differ from the codec's\n");
        return 1;
    }

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("socket");
        return 1;
    }
    const int asked = kSocketReceiveBuffer;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_port = htons(uint16_t(port));
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&self), sizeof self) != 0) {
        std::perror("bind");
        return 1;
    }
    int granted = 0;
    socklen_t glen = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &glen);
    std::printf("READY %d %d\n", port, granted);
    std::fflush(stdout);
    if (batched)
        serveBatched(fd, answers);

    unsigned char buffer[kReceiveBufferSize];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::perror("recvfrom");
            return 1;
        }
        if (n < kReportHeaderSize)
            continue;
        answers.acknowledge(buffer);
        ::sendto(fd, answers.ack(), size_t(answers.ackSize()), 0, reinterpret_cast<sockaddr *>(&from), len);
        if (answers.replyDue(buffer))
            ::sendto(fd, answers.reply(), size_t(answers.replySize()), 0, reinterpret_cast<sockaddr *>(&from), len);
    }
}
