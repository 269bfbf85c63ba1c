// The load benchmark: a client playing card readers against the program (the
// real window and listener, in rfidbench_program) and against the baseline
// (rfidbench_baseline), one after the other, in the same run, so that every
// ratio compares two figures taken under the same conditions.
//
// Servers run pinned to one CPU, this client to another. Every point is taken
// twice per side, alternating baseline and program; noise on a shared machine
// only ever makes a figure worse, so the better of the two is kept.
//
// Workloads held against the baseline, both of 18-byte C1 reports:
//   repeats      the same header every time: acknowledgement only;
//   new reports  a rising packet number: acknowledgement, decoding, the
//                automatic reply and the window's updates.
// The program is the window (rfidbench_program) and, beside it, the
// command-line tool's `rfidctl listen`, each held against the same baseline.
// Two hostile floods for the window alone, as fast as this client sends for
// 10 s: device information reports from distinct readers (the device table
// must stop at its limit), and random datagrams of every length up to 1 024
// bytes; figures: the rate received, the window's lag, memory growth and the
// table's rows.
// Figures: closed-loop round trip p50/p99; the highest open-loop rate that
// loses less than 0.1 % of the expected replies over 5 s (bisection); the
// reply rate when offered as much as this client can send (a flood: 5 s of
// repeats, 10 s of new reports), over the whole flood and in its best second;
// for new reports the window's lag behind the flood, the growth of resident
// memory, and whether every report the program received was acknowledged.
//
// Every load loop is bounded in count and in time and ends by itself; the
// servers die with this process. Run only through bench/run.sh.
#include "bench/benchutil.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using bench::nowNs;

namespace {

// rfidctl listen binds beside the program and the baseline.
constexpr int kCtlPort = 39171;
// The window's device table stops at this many rows.
constexpr long long kTableRows = 4096;

// ------------------------------------------------------------------ options

struct Options
{
    bool smoke = false;
    int serverCpu = 0;
    int clientCpu = 1;
    int readers = 4;
    double rttSeconds = 3;
    double probeSeconds = 5;
    double floodSeconds[4] = {5, 10, 10, 10};   // by Work
    int bisectSteps = 6;
    int runs = 2;
    // Developer aid: flood only the program with one workload, its host
    // started under a wrapper such as a profiler.
    int profile = -1;
    bool record = false;   // the window with --capture and --log
    bool profileBaseline = false;
    std::vector<std::string> wrap;
};

Options opt;

enum Work { Repeats = 0, NewReports = 1, DeviceFlood = 2, RandomFlood = 3 };
const char *workName(Work w)
{
    static const char *names[] = {"repeats", "new reports", "F2 flood", "random"};
    return names[w];
}
// What each report draws from the server (the hostile floods: nothing counted).
int repliesPer(Work w) { return w == Repeats ? 1 : w == NewReports ? 2 : 0; }
// Bytes a report of the workload takes at most.
constexpr int kMaxReport = 1024;

// ------------------------------------------------------------ child servers

struct Child
{
    std::string name;
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string pending;
    int rcvbuf = 0;

    // One line from the child's stdout, or false after timeoutMs.
    bool readLine(std::string *line, int timeoutMs)
    {
        const int64_t until = nowNs() + int64_t(timeoutMs) * 1000000;
        for (;;) {
            const size_t nl = pending.find('\n');
            if (nl != std::string::npos) {
                *line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return true;
            }
            const int64_t left = until - nowNs();
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, left > 0 ? int(left / 1000000) + 1 : 0) <= 0) {
                if (left <= 0)
                    return false;
                continue;
            }
            char buf[4096];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0)
                return false;
            pending.append(buf, size_t(n));
        }
    }
    void tell(const std::string &command)
    {
        const std::string line = command + "\n";
        if (::write(in, line.data(), line.size()) < 0)
            std::perror("write to server");
    }
    long rssKb() const { return statusKb("VmRSS:"); }
    long peakKb() const { return statusKb("VmHWM:"); }
    long statusKb(const char *key) const
    {
        std::ifstream f("/proc/" + std::to_string(pid) + "/status");
        std::string k;
        long v = -1;
        while (f >> k) {
            if (k == key) {
                f >> v;
                return v;
            }
            std::string rest;
            std::getline(f, rest);
        }
        return -1;
    }
    void resetPeak() const
    {
        std::ofstream f("/proc/" + std::to_string(pid) + "/clear_refs");
        f << "5";
    }
};

// CPU time (user, system; in clock ticks) of every thread of a process, by thread name.
struct ThreadTimes
{
    long long user = 0, sys = 0, faults = 0;
};

std::map<std::string, ThreadTimes> threadTimes(pid_t pid)
{
    std::map<std::string, ThreadTimes> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR *tasks = ::opendir(dir.c_str());
    if (!tasks)
        return out;
    while (const dirent *entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream f(dir + "/" + entry->d_name + "/stat");
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const size_t open = all.find('('), close = all.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string name = all.substr(open + 1, close - open - 1);
        std::istringstream rest(all.substr(close + 2));
        std::string field;
        ThreadTimes t;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 10)
                t.faults = std::atoll(field.c_str());
            if (i == 14)
                t.user = std::atoll(field.c_str());
            if (i == 15)
                t.sys = std::atoll(field.c_str());
        }
        out[name].user += t.user;
        out[name].sys += t.sys;
        out[name].faults += t.faults;
    }
    ::closedir(tasks);
    return out;
}

std::string selfDir()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string s(path, size_t(n));
    return s.substr(0, s.rfind('/'));
}

// Starts a server on the given CPU with its standard input and output on the
// given descriptors; it dies with this process.
pid_t startServer(const std::vector<std::string> &args, int cpu, int in, int out)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A server must never outlive the benchmark that drives it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
        ::dup2(in, 0);
        ::dup2(out, 1);
        if (cpu >= 0)
            bench::pinToCpu(cpu);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::perror("exec");
        ::_exit(127);
    }
    return pid;
}

Child spawn(const std::string &name, const std::vector<std::string> &args, int cpu)
{
    Child c;
    c.name = name;
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    c.pid = startServer(args, cpu, toChild[0], fromChild[1]);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    c.in = toChild[1];
    c.out = fromChild[0];
    std::string line;
    while (c.readLine(&line, 20000)) {
        if (line.rfind("READY ", 0) == 0) {
            int port = 0;
            std::sscanf(line.c_str(), "READY %d %d", &port, &c.rcvbuf);
            return c;
        }
        std::fprintf(stderr, "%s: %s\n", name.c_str(), line.c_str());
    }
    std::fprintf(stderr, "%s did not start\n", name.c_str());
    std::exit(1);
}

void stopChild(Child &c, bool polite)
{
    if (c.pid <= 0)
        return;
    if (polite)
        c.tell("quit");
    ::close(c.in);
    for (int i = 0; i < 300; ++i) {
        int status;
        if (::waitpid(c.pid, &status, WNOHANG) == c.pid) {
            c.pid = -1;
            return;
        }
        if (i == 100)
            ::kill(c.pid, SIGTERM);
        ::usleep(10000);
    }
    ::kill(c.pid, SIGKILL);
    ::waitpid(c.pid, nullptr, 0);
    c.pid = -1;
}

// Datagrams the kernel dropped on one local UDP port since the socket opened
// (/proc/net/udp of this namespace), to tell a full queue from a lost reply.
long long udpDrops(int port)
{
    std::ifstream f("/proc/net/udp");
    std::string line;
    std::getline(f, line);
    long long total = 0;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string sl, local;
        s >> sl >> local;
        const size_t colon = local.find(':');
        if (colon == std::string::npos || std::stoi(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        std::string last, field;
        while (s >> field)
            last = field;
        total += std::atoll(last.c_str());
    }
    return total;
}

// ------------------------------------------------------------ load client

struct Side
{
    const char *name;
    Child *child;
    sockaddr_in addr{};
    bool window;   // the program: window lag and feed counters
    int port;
};

struct Tally
{
    long long acks = 0, replies = 0, other = 0;
    long long total() const { return acks + replies; }
};

class Client
{
public:
    void open(int readers)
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

    long long clientDrops() const
    {
        long long n = 0;
        for (int p : m_ports)
            n += udpDrops(p);
        return n;
    }

    // Reader r's report: C1, 127.0.0.1, device number, packet number, card,
    // serial; for the hostile floods, an F2 from an address of its own or
    // random bytes. Returns its length.
    int report(uint8_t *r, int reader, Work w)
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

    // Sends n reports from one reader in one system call.
    int sendBatch(const Side &side, int reader, Work w, int n)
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

    // Takes in every reply waiting on every reader socket; returns how many.
    int drain()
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

    // Waits up to waitNs for any reply (or a line from the child), then drains.
    int waitAndDrain(int64_t waitNs, int extraFd = -1)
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

    // Drains until no reply has come for quietMs (bounded by maxMs).
    void drainQuiet(int quietMs, int maxMs = 20000)
    {
        const int64_t start = nowNs();
        int64_t last = nowNs();
        while (nowNs() - last < int64_t(quietMs) * 1000000 && nowNs() - start < int64_t(maxMs) * 1000000) {
            if (waitAndDrain(5000000) > 0)
                last = nowNs();
        }
    }

    void sendMarker(const Side &side, uint32_t id)
    {
        uint8_t m[bench::kMarkerSize] = {bench::kMarkerKind, bench::kMarkerTag, uint8_t(id), uint8_t(id >> 8),
                                         uint8_t(id >> 16), uint8_t(id >> 24), 0, 0};
        ::sendto(m_marker, m, sizeof m, 0, reinterpret_cast<const sockaddr *>(&side.addr), sizeof side.addr);
    }

    // The program: waits until its window has applied everything received so
    // far and returns that moment (markers resent every 20 ms in case the
    // queue was full). The baseline: until no reply comes for a while.
    int64_t settle(Side &side)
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

    // Before a repeats trial, the header has to be the last one the server saw.
    void prime(Side &side)
    {
        sendBatch(side, 0, Repeats, 1);
        drainQuiet(60);
    }

    const Tally &tally() const { return m_tally; }
    const std::vector<int> &fds() const { return m_fds; }

private:
    void count(const uint8_t *b, unsigned len)
    {
        if (len == bench::kAckSize && b[0] == 0x69)
            ++m_tally.acks;
        else if (len == bench::kReplySize && b[0] == 0x5A)
            ++m_tally.replies;
        else
            ++m_tally.other;
    }

    uint64_t next()
    {
        m_random ^= m_random << 13;
        m_random ^= m_random >> 7;
        m_random ^= m_random << 17;
        return m_random;
    }

    static constexpr int kBatch = 32;
    uint32_t m_distinct = 0;
    uint64_t m_random = 0x9E3779B97F4A7C15ULL;
    std::vector<int> m_fds;
    std::vector<int> m_ports;
    int m_marker = -1;
    uint16_t m_packet = 0;
    uint32_t m_markerId = 0;
    Tally m_tally;
    uint8_t m_out[kBatch][kMaxReport];
    uint8_t m_in[kBatch][128];
};

Client client;

// A server that is a plain program (rfidctl listen): it says nothing when it
// is ready, so it counts as ready once it acknowledges a report. Its output
// goes nowhere.
Child spawnListener(const std::string &name, const std::vector<std::string> &args, int port, int cpu)
{
    Child c;
    c.name = name;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    c.pid = startServer(args, cpu, null, null);
    ::close(null);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const uint8_t probe[bench::kReportSize] = {0xC1, 127, 0, 0, 1, 0x55, 0x55};
    for (int i = 0; i < 200; ++i) {
        ::sendto(fd, probe, sizeof probe, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            ::close(fd);
            return c;
        }
    }
    std::fprintf(stderr, "%s did not start\n", name.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------- figures

struct Rtt
{
    double p50 = NAN, p99 = NAN, ackP50 = NAN, ackP99 = NAN;
    long samples = 0, timeouts = 0;
};

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

// One report at a time; the round trip ends with the last expected reply.
Rtt closedLoop(Side &side, Work w, double seconds)
{
    client.settle(side);
    if (w == Repeats)
        client.prime(side);
    std::vector<double> all, ack;
    Rtt r;
    const int64_t end = nowNs() + int64_t(seconds * 1e9);
    const long maxSamples = 2000000;
    int reader = 0;
    while (nowNs() < end && r.samples < maxSamples) {
        const Tally before = client.tally();
        const int64_t t0 = nowNs();
        client.sendBatch(side, reader, w, 1);
        int64_t tAck = 0;
        const int64_t giveUp = t0 + 1000000000;
        // The client polls instead of sleeping, so that its own wake-up on a
        // busy machine stays out of the round trip; the server still sleeps
        // in its receive as it would.
        while (client.tally().total() - before.total() < repliesPer(w) && nowNs() < giveUp) {
            client.drain();
            if (!tAck && client.tally().acks > before.acks)
                tAck = nowNs();
        }
        const int64_t t1 = nowNs();
        if (client.tally().total() - before.total() < repliesPer(w)) {
            ++r.timeouts;
            client.drainQuiet(50);
        } else {
            all.push_back(double(t1 - t0) / 1000.0);
            ack.push_back(double((tAck ? tAck : t1) - t0) / 1000.0);
        }
        ++r.samples;
        reader = (reader + 1) % opt.readers;
    }
    r.p50 = percentile(all, 0.50);
    r.p99 = percentile(all, 0.99);
    r.ackP50 = percentile(ack, 0.50);
    r.ackP99 = percentile(ack, 0.99);
    return r;
}

struct Load
{
    double asked = 0;         // reports/s asked for (0: as fast as possible)
    double offered = 0;       // reports/s actually sent
    long long sent = 0;
    long long acks = 0, replies = 0;
    double loss = 0;          // share of expected replies missing
    double ackLoss = 0;
    double replyRate = 0;     // replies/s while the load lasted (after the first moments)
    double bestWindow = 0;    // replies/s in the best window of a flood (see openLoop)
    long long serverDrops = 0, clientDrops = 0;
    double lagMs = NAN;       // program: window caught up, after the last send
    long rssBeforeKb = 0, rssMiddleKb = 0, rssAfterKb = 0, peakKb = 0;
    long long progDatagrams = 0, progAcks = 0, progReplies = 0, largestBatch = 0, rows = 0;
};

constexpr int kStats = 10;

bool readStats(Side &side, long long v[kStats])
{
    side.child->tell("stats");
    std::string line;
    while (side.child->readLine(&line, 5000)) {
        if (std::sscanf(line.c_str(), "STATS %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld", &v[0], &v[1],
                        &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]) == kStats)
            return true;
    }
    return false;
}

// Open loop: reports at `rate` per second (0: as fast as this client can) for
// `seconds`, replies counted until they stop coming.
Load openLoop(Side &side, Work w, double rate, double seconds)
{
    client.settle(side);
    if (w == Repeats)
        client.prime(side);
    Load L;
    L.asked = rate;
    long long stats0[kStats] = {};
    if (side.window)
        readStats(side, stats0);
    L.rssBeforeKb = side.child->rssKb();
    side.child->resetPeak();
    const long long drops0 = udpDrops(side.port), cdrops0 = client.clientDrops();
    const Tally t0 = client.tally();

    const int64_t start = nowNs();
    const int64_t end = start + int64_t(seconds * 1e9);
    const int64_t warmAt = start + int64_t(std::min(0.5, seconds / 5) * 1e9);
    // A flood is bounded by count as well as by time: no client here sends
    // five million datagrams a second.
    const long long limit = (long long)std::ceil((rate > 0 ? rate : 5e6) * seconds);
    bool warm = false;
    Tally atWarm;
    int64_t warmNs = start;
    // A flood is also read in windows of a second: a machine shared with other
    // work can only slow a server down, never speed it up, so the best window
    // is the steadiest estimate of what the server can do.
    const int64_t windowNs = int64_t(std::min(1.0, seconds / 4) * 1e9);
    int64_t windowStart = 0;
    long long windowReplies = 0;
    long long sent = 0;
    int reader = 0;
    const int64_t middle = start + (end - start) / 2;
    for (;;) {
        const int64_t now = nowNs();
        if (now >= end || sent >= limit)
            break;
        if (!L.rssMiddleKb && now >= middle)
            L.rssMiddleKb = side.child->rssKb();
        if (!warm && now >= warmAt) {
            warm = true;
            atWarm = client.tally();
            warmNs = now;
            windowStart = now;
            windowReplies = atWarm.total();
        }
        if (warm && now - windowStart >= windowNs) {
            const long long replies = client.tally().total();
            L.bestWindow = std::max(L.bestWindow, double(replies - windowReplies) / (double(now - windowStart) * 1e-9));
            windowStart = now;
            windowReplies = replies;
        }
        long long due = rate > 0 ? std::min(limit, (long long)(double(now - start) * 1e-9 * rate) + 1) : sent + 32;
        if (due > sent) {
            const int n = int(std::min<long long>(due - sent, 32));
            sent += client.sendBatch(side, reader, w, n);
            reader = (reader + 1) % opt.readers;
        }
        client.drain();
        if (rate > 0 && due <= sent) {
            const int64_t next = start + int64_t(double(sent) / rate * 1e9);
            const int64_t wait = next - nowNs();
            if (wait > 50000)
                client.waitAndDrain(std::min<int64_t>(wait - 20000, 1000000));
        }
    }
    const int64_t sendEnd = nowNs();
    const Tally atEnd = client.tally();
    if (!warm) {
        atWarm = t0;
        warmNs = start;
    }
    L.sent = sent;
    L.offered = double(sent) / (double(sendEnd - start) * 1e-9);
    L.replyRate = double(atEnd.total() - atWarm.total()) / (double(sendEnd - warmNs) * 1e-9);

    if (side.window) {
        const int64_t caughtUp = client.settle(side);
        L.lagMs = double(caughtUp - sendEnd) / 1e6;
    }
    client.drainQuiet(side.window ? 100 : 300);
    L.rssAfterKb = side.child->rssKb();
    L.peakKb = side.child->peakKb();
    const Tally t1 = client.tally();
    L.acks = t1.acks - t0.acks;
    L.replies = t1.replies - t0.replies;
    const double expected = double(sent) * repliesPer(w);
    L.loss = expected > 0 ? std::max(0.0, 1.0 - double(L.acks + L.replies) / expected) : 0;
    L.ackLoss = sent > 0 ? std::max(0.0, 1.0 - double(L.acks) / double(sent)) : 0;
    L.serverDrops = udpDrops(side.port) - drops0;
    L.clientDrops = client.clientDrops() - cdrops0;
    if (side.window) {
        long long s1[kStats] = {};
        if (readStats(side, s1)) {
            L.progDatagrams = (s1[0] - s1[1]) - (stats0[0] - stats0[1]);   // without the markers
            L.progAcks = s1[2] - stats0[2];
            L.progReplies = s1[3] - stats0[3];
            L.largestBatch = s1[7];
            L.rows = s1[9];
        }
    }
    return L;
}

bool lossFree(const Load &L) { return L.loss < 0.001; }

// The highest rate that loses under 0.1 % of the expected replies: bisection
// between a fifth and 1.3 times the rate a flood got through. A probe that
// fails is tried once more, since noise can only add losses.
Load searchLossFree(Side &side, Work w, double saturatedReports, int steps, double seconds,
                    std::vector<std::string> *trace)
{
    double lo = std::max(1000.0, 0.2 * saturatedReports), hi = std::max(2000.0, 1.3 * saturatedReports);
    Load best;
    bool found = false;
    auto probe = [&](double rate) {
        for (int run = 0; run < opt.runs; ++run) {
            const Load L = openLoop(side, w, rate, seconds);
            char buf[200];
            std::snprintf(buf, sizeof buf, "    %-8s %-11s ask %8.0f/s  sent %8.0f/s  loss %7.4f %%  server drops %lld%s",
                          side.name, workName(w), rate, L.offered, L.loss * 100, L.serverDrops,
                          L.clientDrops ? "  (client dropped replies!)" : "");
            trace->push_back(buf);
            std::printf("%s\n", buf);
            std::fflush(stdout);
            if (lossFree(L)) {
                if (!found || L.offered > best.offered)
                    best = L;
                found = true;
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < steps; ++i) {
        const double mid = (lo + hi) / 2;
        if (probe(mid))
            lo = mid;
        else
            hi = mid;
    }
    if (!found) {
        // Nothing above the start passed: walk down until something does.
        for (double r = lo; r >= 500 && !found; r /= 2)
            probe(r);
    }
    return best;
}

// ----------------------------------------------------------------- report

struct Row
{
    std::string work, figure;
    double program, baseline;
    std::string unit;
    int digits;
    enum Kind { None, AtLeast, AtMost, Absolute } kind;
    double target;
};

std::string num(double v, int digits)
{
    if (std::isnan(v))
        return "-";
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", digits, v);
    return b;
}

template<typename T, typename F>
T bestOf(const std::vector<T> &v, F better)
{
    T b = v.front();
    for (const T &x : v)
        if (better(x, b))
            b = x;
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--smoke") {
            opt.smoke = true;
        } else if (a == "--server-cpu" && i + 1 < argc) {
            opt.serverCpu = std::atoi(argv[++i]);
        } else if (a == "--client-cpu" && i + 1 < argc) {
            opt.clientCpu = std::atoi(argv[++i]);
        } else if (a == "--readers" && i + 1 < argc) {
            opt.readers = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--profile" && i + 1 < argc) {
            const std::string w = argv[++i];
            opt.profile = w == "repeats" ? Repeats : w == "f2" ? DeviceFlood : w == "random" ? RandomFlood : NewReports;
        } else if (a == "--record") {
            opt.record = true;
        } else if (a == "--baseline") {
            opt.profileBaseline = true;
        } else if (a == "--wrap" && i + 1 < argc) {
            std::istringstream words(argv[++i]);
            for (std::string word; words >> word;)
                opt.wrap.push_back(word);
        } else {
            std::fprintf(stderr, "usage: %s [--smoke] [--record] [--server-cpu N] [--client-cpu N] [--readers N]\n"
                                 "       %s --profile repeats|new|f2|random [--baseline] [--wrap 'PROFILER ARGS'] [--smoke]\n",
                         argv[0], argv[0]);
            return 2;
        }
    }
    if (opt.smoke) {
        opt.rttSeconds = 1;
        opt.probeSeconds = 1;
        for (double &f : opt.floodSeconds)
            f = 1;
        opt.bisectSteps = 1;
        opt.runs = 1;
    }
    requireIsolatedNetwork("rfidbench");
    std::signal(SIGPIPE, SIG_IGN);
    // Background work at normal or lower priority then barely touches the
    // figures; the servers inherit this. Both sides get the same, so ratios
    // are unaffected where it is refused.
    const bool raised = ::setpriority(PRIO_PROCESS, 0, -10) == 0;
    // A hard end for the whole run; the servers die with this process.
    alarm(opt.smoke ? 300 : 3600);

    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    const bool pin = cpus >= 2;
    if (pin && !bench::pinToCpu(opt.clientCpu))
        std::perror("pinning the client");
    const std::string dir = selfDir();
    if (opt.profile >= 0) {
        std::vector<std::string> cmd = opt.wrap;
        cmd.push_back(dir + (opt.profileBaseline ? "/rfidbench_baseline" : "/rfidbench_program"));
        Child prog = spawn(opt.profileBaseline ? "baseline" : "program", cmd, pin ? opt.serverCpu : -1);
        client.open(opt.readers);
        Side side{prog.name.c_str(), &prog, {}, !opt.profileBaseline,
                  opt.profileBaseline ? bench::kBaselinePort : bench::kProgramPort};
        side.addr.sin_family = AF_INET;
        side.addr.sin_port = htons(uint16_t(side.port));
        side.addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const Work w = Work(opt.profile);
        client.settle(side);
        const auto cpu0 = threadTimes(prog.pid);
        const long long replies0 = client.tally().total();
        const Load L = openLoop(side, w, 0, opt.floodSeconds[w]);
        const auto cpu1 = threadTimes(prog.pid);
        // Per report answered, or for the hostile floods per datagram received.
        const double answered = repliesPer(w) ? double(client.tally().total() - replies0) / repliesPer(w)
                                              : double(std::max(1LL, L.progDatagrams));
        const double tick = 1e6 / double(sysconf(_SC_CLK_TCK));
        for (const auto &t : cpu1) {
            const ThreadTimes before = cpu0.count(t.first) ? cpu0.at(t.first) : ThreadTimes();
            const double user = double(t.second.user - before.user) * tick / answered;
            const double sys = double(t.second.sys - before.sys) * tick / answered;
            const double faults = double(t.second.faults - before.faults) / answered;
            if (user + sys > 0.01)
                std::printf("  thread %-16s user %.2f us  sys %.2f us  page faults %.4f  per answered report\n",
                            t.first.c_str(), user, sys, faults);
        }
        std::printf("%s %s flood: sent %.0f/s  replies %.0f/s  lag %.0f ms  received %lld acks %lld replies %lld\n",
                    side.name, workName(w), L.offered, L.replyRate, L.lagMs, L.progDatagrams, L.progAcks, L.progReplies);
        stopChild(prog, !opt.profileBaseline);
        return 0;
    }
    Child base = spawn("baseline", {dir + "/rfidbench_baseline", std::to_string(bench::kBaselinePort)},
                       pin ? opt.serverCpu : -1);
    std::vector<std::string> programArgs{dir + "/rfidbench_program"};
    char recordDir[] = "/tmp/rfidbench-record-XXXXXX";
    if (opt.record) {
        if (!::mkdtemp(recordDir)) {
            std::perror("mkdtemp");
            return 1;
        }
        for (const char *option : {"--capture", "--log"})
            programArgs.insert(programArgs.end(), {option, std::string(recordDir) + "/session" + (option[2] == 'c' ? ".pcap" : ".log")});
    }
    Child prog = spawn("program", programArgs, pin ? opt.serverCpu : -1);
    Child ctl = spawnListener("rfidctl", {RFIDCTL_PATH, "listen", "--bind", "127.0.0.1:" + std::to_string(kCtlPort), "--json"},
                              kCtlPort, pin ? opt.serverCpu : -1);
    client.open(opt.readers);

    constexpr int kSides = 3;
    Side sides[kSides] = {{"baseline", &base, {}, false, bench::kBaselinePort},
                          {"program", &prog, {}, true, bench::kProgramPort},
                          {"rfidctl", &ctl, {}, false, kCtlPort}};
    for (Side &s : sides) {
        s.addr.sin_family = AF_INET;
        s.addr.sin_port = htons(uint16_t(s.port));
        s.addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }

    std::printf("rfid load benchmark%s: %ld CPUs, servers on CPU %d, client on CPU %d%s, %d reader sockets\n",
                opt.smoke ? " (smoke: about a second per part, no verdicts)" : "", cpus, opt.serverCpu,
                opt.clientCpu, pin ? "" : " (not pinned: fewer than 2 CPUs)", opt.readers);
    std::printf("socket receive buffer granted: program %d bytes, baseline %d bytes; priority %s\n", prog.rcvbuf,
                base.rcvbuf, raised ? "raised (nice -10)" : "normal (raising it was refused)");
    if (opt.record)
        std::printf("the window records the session: --capture and --log in %s\n", recordDir);
    std::printf("each point %d time(s) per side, baseline, program and rfidctl listen in turn; the better one "
                "counts\n\n", opt.runs);
    std::fflush(stdout);

    std::vector<Row> rows;
    std::vector<std::string> trace;
    std::vector<Load> programFloods;
    long long progReceived = 0, progAcks = 0, progReplies = 0;
    Load ctlLossFree;

    for (Work w : {Repeats, NewReports}) {
        const bool repeats = w == Repeats;
        // Closed-loop round trip.
        std::vector<Rtt> rtt[kSides];
        for (int run = 0; run < opt.runs; ++run)
            for (int s = 0; s < kSides; ++s) {
                rtt[s].push_back(closedLoop(sides[s], w, opt.rttSeconds));
                const Rtt &r = rtt[s].back();
                std::printf("  rtt       %-8s %-11s p50 %7.1f us  p99 %7.1f us  (ack p50 %.1f p99 %.1f)  %ld samples, %ld timeouts\n",
                            sides[s].name, workName(w), r.p50, r.p99, r.ackP50, r.ackP99, r.samples, r.timeouts);
                std::fflush(stdout);
            }
        auto lowerP99 = [](const Rtt &a, const Rtt &b) { return a.p99 < b.p99; };
        auto lowerP50 = [](const Rtt &a, const Rtt &b) { return a.p50 < b.p50; };

        // Saturation: as fast as this client can send.
        std::vector<Load> flood[kSides];
        for (int run = 0; run < opt.runs; ++run)
            for (int s = 0; s < kSides; ++s) {
                flood[s].push_back(openLoop(sides[s], w, 0, opt.floodSeconds[w]));
                const Load &L = flood[s].back();
                std::printf("  flood     %-8s %-11s sent %8.0f/s  replies %8.0f/s (best window %8.0f/s)  server drops %lld",
                            sides[s].name, workName(w), L.offered, L.replyRate, L.bestWindow, L.serverDrops);
                if (sides[s].window && w == NewReports)
                    std::printf("  lag %.0f ms  rss %+.1f MB (peak %+.1f MB)  largest batch %lld", L.lagMs,
                                (L.rssAfterKb - L.rssBeforeKb) / 1024.0, (L.peakKb - L.rssBeforeKb) / 1024.0,
                                L.largestBatch);
                if (sides[s].window)
                    std::printf("  [program: %lld received, %lld acks, %lld replies]", L.progDatagrams, L.progAcks,
                                L.progReplies);
                if (L.clientDrops)
                    std::printf("  (client dropped %lld replies!)", L.clientDrops);
                std::printf("\n");
                std::fflush(stdout);
                if (sides[s].window && w == NewReports)
                    programFloods.push_back(L);
            }
        auto higherRate = [](const Load &a, const Load &b) { return a.replyRate > b.replyRate; };
        auto higherWindow = [](const Load &a, const Load &b) { return a.bestWindow > b.bestWindow; };

        // Loss-free rate.
        Load lf[kSides];
        for (int s = 0; s < kSides; ++s) {
            const double cap = bestOf(flood[s], higherRate).replyRate / repliesPer(w);
            lf[s] = searchLossFree(sides[s], w, cap, opt.bisectSteps, opt.probeSeconds, &trace);
        }
        if (w == NewReports) {
            progReceived = lf[1].progDatagrams;
            progAcks = lf[1].progAcks;
            progReplies = lf[1].progReplies;
        }

        // The window is held to every target; rfidctl listen to its rates on new reports.
        const double rateTarget = repeats ? 0.95 : 0.9;
        for (int s = 1; s < kSides; ++s) {
            const bool window = s == 1;
            const std::string who = window ? "" : "rfidctl: ";
            const Row::Kind rateKind = window || !repeats ? Row::AtLeast : Row::None;
            const Rtt rb = bestOf(rtt[0], lowerP99), rp = bestOf(rtt[s], lowerP99);
            const Rtt mb = bestOf(rtt[0], lowerP50), mp = bestOf(rtt[s], lowerP50);
            rows.push_back({workName(w), who + "round trip p50", mp.p50, mb.p50, "us", 1,
                            window ? Row::AtMost : Row::None, 1.2});
            rows.push_back({workName(w), who + "round trip p99", rp.p99, rb.p99, "us", 1,
                            window ? Row::AtMost : Row::None, 1.5});
            rows.push_back({workName(w), who + "loss-free rate (< 0.1 % lost, reports/s)", lf[s].offered,
                            lf[0].offered, "/s", 0, opt.smoke ? Row::None : rateKind, rateTarget});
            rows.push_back({workName(w), who + "saturated reply rate, best second (replies/s)",
                            bestOf(flood[s], higherWindow).bestWindow, bestOf(flood[0], higherWindow).bestWindow,
                            "/s", 0, rateKind, rateTarget});
            char whole[80];
            std::snprintf(whole, sizeof whole, "%ssaturated reply rate, whole %.0f s flood", who.c_str(),
                          opt.floodSeconds[w]);
            rows.push_back({workName(w), whole, bestOf(flood[s], higherRate).replyRate,
                            bestOf(flood[0], higherRate).replyRate, "/s", 0, Row::None, 0});
            if (!window && w == NewReports)
                ctlLossFree = lf[s];
        }
    }

    // The hostile floods, the window alone.
    Load hostile[2];
    for (Work w : {DeviceFlood, RandomFlood}) {
        Load &L = hostile[w - DeviceFlood];
        L = openLoop(sides[1], w, 0, opt.floodSeconds[w]);
        std::printf("  flood     program  %-11s sent %8.0f/s  received %lld  lag %.0f ms  rss %+.1f MB (peak %+.1f MB)"
                    "  table rows %lld  server drops %lld\n",
                    workName(w), L.offered, L.progDatagrams, L.lagMs, (L.rssAfterKb - L.rssBeforeKb) / 1024.0,
                    (L.peakKb - L.rssBeforeKb) / 1024.0, L.rows, L.serverDrops);
        std::fflush(stdout);
        // The device table empties with the next search: the random flood
        // starts from it as full as the F2 flood left it, which is the worse case.
    }

    stopChild(prog, true);
    stopChild(base, false);
    stopChild(ctl, false);
    if (opt.record) {
        for (const char *name : {"/session.pcap", "/session.log"})
            ::unlink((std::string(recordDir) + name).c_str());
        ::rmdir(recordDir);
    }

    // Window lag and memory: the worse of the program's floods.
    double lag = 0, rss = 0, peak = 0;
    long long floodReceived = 0, floodAcks = 0, floodReplies = 0;
    for (const Load &L : programFloods) {
        lag = std::max(lag, L.lagMs);
        rss = std::max(rss, (L.rssAfterKb - L.rssBeforeKb) / 1024.0);
        peak = std::max(peak, (L.peakKb - L.rssBeforeKb) / 1024.0);
        floodReceived += L.progDatagrams;
        floodAcks += L.progAcks;
        floodReplies += L.progReplies;
    }

    std::printf("\n%-12s %-55s %12s %12s %7s  %s\n", "workload", "figure", "program", "baseline", "ratio",
                "target");
    std::vector<std::string> misses;
    for (const Row &r : rows) {
        const double ratio = r.baseline > 0 ? r.program / r.baseline : NAN;
        std::string target = "-";
        bool met = true;
        if (r.kind == Row::AtLeast) {
            target = ">= " + num(r.target, 2) + "x";
            met = ratio >= r.target;
        } else if (r.kind == Row::AtMost) {
            target = "<= " + num(r.target, 1) + "x";
            met = ratio <= r.target;
        }
        if (opt.smoke)
            target = "-";
        else if (r.kind != Row::None)
            target += met ? "  met" : "  MISSED";
        if (!opt.smoke && !met)
            misses.push_back(r.work + ": " + r.figure);
        std::printf("%-12s %-55s %12s %12s %7s  %s\n", r.work.c_str(), r.figure.c_str(),
                    num(r.program, r.digits).c_str(), num(r.baseline, r.digits).c_str(), num(ratio, 2).c_str(),
                    target.c_str());
    }
    auto absolute = [&](const char *work, const std::string &figure, const std::string &value, bool met,
                        const std::string &target) {
        std::string t = opt.smoke || target.empty() ? "-" : target + (met ? "  met" : "  MISSED");
        if (!opt.smoke && !target.empty() && !met)
            misses.push_back(std::string(work) + ": " + figure);
        std::printf("%-12s %-55s %12s %12s %7s  %s\n", work, figure.c_str(), value.c_str(), "-", "", t.c_str());
    };
    char fig[80];
    std::snprintf(fig, sizeof fig, "window lag after a %.0f s flood (ms)", opt.floodSeconds[NewReports]);
    absolute("new reports", fig, num(lag, 0), lag <= 200, "<= 200 ms");
    absolute("new reports", "resident memory growth, after / peak (MB)", num(rss, 1) + " / " + num(peak, 1),
             rss <= 10, "<= 10 MB");
    // Counted by the program's datagram tap: acknowledgements and replies
    // sent against the datagrams received, over the floods and the loss-free
    // run; rfidctl's by the acknowledgements this client received.
    const bool everyAck = progAcks == progReceived && floodAcks == floodReceived;
    absolute("new reports", "acks sent (replies sent) / reports received",
             std::to_string(progAcks + floodAcks) + " (" + std::to_string(progReplies + floodReplies) + ") / "
                 + std::to_string(progReceived + floodReceived),
             everyAck, "all acked");
    // rfidctl's own counts go to its output, which nobody reads here: its
    // acknowledgements as this client received them in its loss-free run.
    absolute("new reports", "rfidctl: acks received / reports sent, loss-free run",
             std::to_string(ctlLossFree.acks) + " / " + std::to_string(ctlLossFree.sent), true, "");
    for (Work w : {DeviceFlood, RandomFlood}) {
        const Load &L = hostile[w - DeviceFlood];
        std::snprintf(fig, sizeof fig, "datagrams received in %.0f s (per second)", opt.floodSeconds[w]);
        absolute(workName(w), fig, std::to_string(L.progDatagrams) + " (" + num(L.progDatagrams / opt.floodSeconds[w], 0) + ")",
                 true, "");
        absolute(workName(w), "window lag after the flood (ms)", num(L.lagMs, 0), L.lagMs <= 200, "<= 200 ms");
        // Flat at its plateau: what the second half of the flood added.
        absolute(workName(w), "resident memory, growth to the middle / then to the end (MB)",
                 num((L.rssMiddleKb - L.rssBeforeKb) / 1024.0, 1) + " / "
                     + num((L.rssAfterKb - L.rssMiddleKb) / 1024.0, 1),
                 (L.rssAfterKb - L.rssMiddleKb) / 1024.0 <= 10, "second half <= 10 MB");
        if (w == DeviceFlood)
            absolute(workName(w), "device table rows", std::to_string(L.rows), L.rows == kTableRows,
                     "= " + std::to_string(kTableRows));
    }

    if (opt.smoke) {
        std::printf("\nsmoke run finished: no verdicts.\n");
    } else if (misses.empty()) {
        std::printf("\nevery target met in this run (figures from one machine shared with other work: compare "
                    "ratios, not absolute numbers).\n");
    } else {
        std::printf("\ntargets missed in this run:\n");
        for (const std::string &m : misses)
            std::printf("  %s\n", m.c_str());
    }
    return 0;
}
