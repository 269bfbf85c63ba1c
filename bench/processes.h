// The benchmark's servers as child processes, and what /proc tells about
// them: starting one pinned to a CPU, talking to it over its standard input
// and output, stopping it, and reading its memory, its threads' CPU time and
// the datagrams the kernel dropped on a port.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

struct Child
{
    std::string name;
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string pending;
    int rcvbuf = 0;

    // One line from the child's stdout, or false after timeoutMs.
    bool readLine(std::string *line, int timeoutMs);
    void tell(const std::string &command);
    long rssKb() const { return statusKb("VmRSS:"); }
    long peakKb() const { return statusKb("VmHWM:"); }
    long statusKb(const char *key) const;
    void resetPeak() const;
};

// CPU time (user, system; in clock ticks) of every thread of a process, by thread name.
struct ThreadTimes
{
    long long user = 0, sys = 0, faults = 0;
};

std::map<std::string, ThreadTimes> threadTimes(pid_t pid);

std::string selfDir();

// Starts a server on the given CPU with its standard input and output on the
// given descriptors; it dies with this process.
pid_t startServer(const std::vector<std::string> &args, int cpu, int in, int out);

// A server of the benchmark's own (rfidbench_baseline, rfidbench_program):
// ready once it says READY with its port and granted receive buffer.
Child spawn(const std::string &name, const std::vector<std::string> &args, int cpu);

void stopChild(Child &c, bool polite);

// Datagrams the kernel dropped on one local UDP port since the socket opened
// (/proc/net/udp of this namespace), to tell a full queue from a lost reply.
long long udpDrops(int port);

// A server that is a plain program (rfidctl listen): it says nothing when it
// is ready, so it counts as ready once it acknowledges a report. Its output
// goes nowhere.
Child spawnListener(const std::string &name, const std::vector<std::string> &args, int port, int cpu);

} // namespace bench
