/*
 * Starts the server processes under test, talks to them over pipes, reads their memory, thread
 * times and socket drops from /proc, and ends them. spawn() and spawnListener() both go through
 * startServer(); the first returns once the child prints a READY line, the second once a probe
 * datagram is answered. After spawn(), commands go out through tell() and answers come back
 * through readLine(), which share the two pipe ends kept in Child. stopChild() comes last and
 * clears the pid.
 */
#include "bench/processes.h"

#include "bench/benchutil.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// Returns one line without its newline. Bytes read beyond it stay in pending for the next call, so
// one read may serve several calls. End of file or a read error returns false at once, without
// waiting out the timeout.
bool Child::readLine(std::string *line, int timeoutMs)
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
        // The wait is rounded up to whole milliseconds: 1.5 ms left polls for 2. Rounded down, the
        // last fraction would become a zero timeout and spin. Past the deadline, one poll of 0
        // still picks up data already waiting.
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

void Child::tell(const std::string &command)
{
    const std::string line = command + "\n";
    if (::write(in, line.data(), line.size()) < 0)
        std::perror("write to server");
}

// The key is compared with a whole word of the file, so it must include the colon, as in "VmRSS:".
// Returns -1 if the process or the key is not there.
long Child::statusKb(const char *key) const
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

void Child::resetPeak() const
{
    std::ofstream f("/proc/" + std::to_string(pid) + "/clear_refs");
    // Writing 5 sets the kernel's peak resident size back to the current one, so that a later peak
    // belongs to the load that follows.
    f << "5";
}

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
        // A thread's name may itself hold spaces or parentheses, so it runs from the first '(' to
        // the last ')'. Two characters further on starts field 3, which is why the count below
        // begins at 3.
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
        // Threads of the same name are added together; the times are in clock ticks.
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

pid_t startServer(const std::vector<std::string> &args, int cpu, int in, int out)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A server must never outlive the benchmark that drives it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, no death signal will come; the changed parent
        // pid shows it.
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
    // The parent closes the child's ends next: while it held the write end itself, readLine()
    // would never see end of file when the child exits.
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
    // Up to 300 waits of 10 ms: about one second to leave by itself, two more after SIGTERM, then
    // SIGKILL, which is waited for so that no zombie stays.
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
        // The port is in hexadecimal after the colon: 39175 appears as 9907.
        if (colon == std::string::npos || std::stoi(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        std::string last, field;
        while (s >> field)
            last = field;
        // The last column is the socket's drop count since it was opened, so a caller measuring
        // one load takes the difference of two calls.
        total += std::atoll(last.c_str());
    }
    return total;
}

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
    // A card report, answered as soon as the listener is up.
    CardReport report;
    report.kind = Kind::IcCard;
    report.address = Ipv4::fromValue(0x7F000001);
    report.deviceNo = 0x5555;
    report.hardwareSerial = QByteArray(4, '\0');
    const QByteArray probe = encode(report);
    // Sent again every 50 ms, for about 10 s at most, because a datagram that arrives before the
    // listener has bound its port is lost.
    for (int i = 0; i < 200; ++i) {
        ::sendto(fd, probe.constData(), size_t(probe.size()), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            ::close(fd);
            return c;
        }
    }
    std::fprintf(stderr, "%s did not start\n", name.c_str());
    std::exit(1);
}

} // namespace bench
