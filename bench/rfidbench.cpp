// The load benchmark: a client playing card readers against the program (the
// real window and listener, in rfidbench_program) and against two baselines
// (rfidbench_baseline: the plain recvfrom/sendto loop, and the batched loop
// that answers each recvmmsg batch with one sendmmsg), one after the other,
// in the same run, so that every ratio compares figures taken under the same
// conditions. Every ratio is printed against both loops; the targets hold
// against the batched one.
//
// Servers run pinned to one CPU, this client to another. Every point is taken
// twice per side, alternating baseline and program; noise on a shared machine
// only ever makes a figure worse, so the better of the two is kept.
//
// Workloads held against the baseline, both of 18-byte C1 reports:
//   repeats      the same header every time: acknowledgement only;
//   new reports  a rising packet number: acknowledgement, decoding, the
//                automatic reply and the window's updates. These come from
//                the project's load generator (rfidsim --load's), whose own
//                ceiling against a server that answers nothing is printed
//                first.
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
#include "bench/loadclient.h"
#include "bench/measure.h"
#include "bench/processes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace bench;

namespace {

// rfidctl listen and the batched loop bind beside the program and the plain loop.
constexpr int kCtlPort = 39171;
constexpr int kBatchedPort = 39172;
// The generator's ceiling is taken with as many readers as a large site has.
constexpr int kCeilingReaders = 1000;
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
    bool profileBatched = false;   // with profileBaseline: the batched loop
    std::vector<std::string> wrap;
    // With --wrap 'valgrind --tool=callgrind ...': the counters are zeroed
    // just before the flood and dumped just after it, so that a profile
    // holds the flood alone, not the window's start or end.
    bool callgrind = false;
    // With --profile: the load at this rate (reports/s) instead of a flood.
    double profileRate = 0;
};

Options opt;

// Reads the command line into opt; false, after the usage, for anything else.
bool readOptions(int argc, char **argv)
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
        } else if (a == "--batched") {
            opt.profileBaseline = opt.profileBatched = true;
        } else if (a == "--callgrind") {
            opt.callgrind = true;
        } else if (a == "--rate" && i + 1 < argc) {
            opt.profileRate = std::max(0.0, std::atof(argv[++i]));
        } else if (a == "--wrap" && i + 1 < argc) {
            std::istringstream words(argv[++i]);
            for (std::string word; words >> word;)
                opt.wrap.push_back(word);
        } else {
            std::fprintf(stderr, "usage: %s [--smoke] [--record] [--server-cpu N] [--client-cpu N] [--readers N]\n"
                                 "       %s --profile repeats|new|f2|random [--baseline|--batched] [--rate N] [--wrap 'PROFILER ARGS'] [--callgrind] [--smoke]\n",
                         argv[0], argv[0]);
            return false;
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
    return true;
}

// ------------------------------------------------------- rows of the report

// A figure of the program (the window or rfidctl) against the same figure of
// the plain loop and of the batched loop; its target is against the batched.
struct Row
{
    std::string work, figure;
    double program, plain, batched;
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

// ------------------------------------------------------------------ the run

Client client;

// What the run found out about this machine before it started anything.
struct Machine
{
    long cpus = 0;
    bool pin = false;      // servers and client each pinned to a CPU
    bool raised = false;   // the priority was raised
    std::string dir;       // where the servers' programs are
};

// Refuses to run outside the isolated namespace; raises the priority, sets a
// hard end for the run and pins this client.
Machine prepare()
{
    requireIsolatedNetwork("rfidbench");
    std::signal(SIGPIPE, SIG_IGN);
    Machine m;
    // Background work at normal or lower priority then barely touches the
    // figures; the servers inherit this. Both sides get the same, so ratios
    // are unaffected where it is refused.
    m.raised = ::setpriority(PRIO_PROCESS, 0, -10) == 0;
    // A hard end for the whole run; the servers die with this process.
    alarm(opt.smoke ? 300 : 3600);

    m.cpus = sysconf(_SC_NPROCESSORS_ONLN);
    m.pin = m.cpus >= 2;
    if (m.pin && !bench::pinToCpu(opt.clientCpu))
        std::perror("pinning the client");
    m.dir = selfDir();
    return m;
}

// A side's server listens on loopback, at its port.
void aimAt(Side &side)
{
    side.addr.sin_family = AF_INET;
    side.addr.sin_port = htons(uint16_t(side.port));
    side.addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
}

// --profile: one flood of one workload against the program (or the
// baseline) alone, its host started under the wrapper, and the CPU time of
// each of its threads per report answered.
int profileOne(const Machine &m)
{
    std::vector<std::string> cmd = opt.wrap;
    cmd.push_back(m.dir + (opt.profileBaseline ? "/rfidbench_baseline" : "/rfidbench_program"));
    if (opt.profileBatched)
        cmd.push_back("--batched");
    Child prog = spawn(opt.profileBaseline ? "baseline" : "program", cmd, m.pin ? opt.serverCpu : -1);
    client.open(opt.readers);
    Side side{prog.name.c_str(), &prog, {}, !opt.profileBaseline,
              opt.profileBaseline ? bench::kBaselinePort : bench::kProgramPort};
    aimAt(side);
    const Work w = Work(opt.profile);
    client.settle(side);
    auto callgrind = [&](const char *what) {
        const std::string command = std::string("callgrind_control ") + what + " " + std::to_string(prog.pid) + " >/dev/null";
        if (opt.callgrind && std::system(command.c_str()) != 0)
            std::fprintf(stderr, "rfidbench: %s failed\n", command.c_str());
    };
    callgrind("--zero");
    const auto cpu0 = threadTimes(prog.pid);
    const Load L = openLoop(client, side, w, opt.profileRate, opt.floodSeconds[w]);
    const auto cpu1 = threadTimes(prog.pid);
    callgrind("--dump");
    // Per report answered, or for the hostile floods per datagram received.
    const double answered = repliesPer(w) ? std::max(1.0, double(L.acks + L.replies + L.late) / repliesPer(w))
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
    std::printf("%s %s %s: sent %.0f/s  replies %.0f/s  loss %.4f %%  server drops %lld  lag %.0f ms  received %lld acks "
                "%lld replies %lld\n",
                side.name, workName(w), opt.profileRate > 0 ? "load" : "flood", L.offered, L.replyRate, 100 * L.loss,
                L.serverDrops, L.lagMs, L.progDatagrams, L.progAcks, L.progReplies);
    if (L.allocAcks > 0)
        std::printf("  allocations per report acknowledged, second half of the flood: listener %.4f (%lld), GUI thread "
                    "%.4f (%lld), over %lld reports\n",
                    double(L.listenerAllocs) / double(L.allocAcks), L.listenerAllocs,
                    double(L.guiAllocs) / double(L.allocAcks), L.guiAllocs, L.allocAcks);
    stopChild(prog, !opt.profileBaseline);
    return 0;
}

// The two loops, the window and rfidctl listen, held against each other in turn.
enum SideIndex { kPlain, kBatched, kWindow, kCtl, kSides };
template<typename T>
using PerSide = std::array<T, kSides>;

struct Servers
{
    Child base, batched, prog, ctl;
    Side sides[kSides];
    std::string recordDir = "/tmp/rfidbench-record-XXXXXX";   // --record: the window's files
};

// Starts the four servers and opens the client's readers; false when the
// window's record directory cannot be made.
bool startServers(const Machine &m, Servers &s)
{
    s.base = spawn("baseline", {m.dir + "/rfidbench_baseline", std::to_string(bench::kBaselinePort)},
                   m.pin ? opt.serverCpu : -1);
    s.batched = spawn("batched", {m.dir + "/rfidbench_baseline", "--batched", std::to_string(kBatchedPort)},
                      m.pin ? opt.serverCpu : -1);
    std::vector<std::string> programArgs{m.dir + "/rfidbench_program"};
    if (opt.record) {
        if (!::mkdtemp(&s.recordDir[0])) {
            std::perror("mkdtemp");
            return false;
        }
        for (const char *option : {"--capture", "--log"})
            programArgs.insert(programArgs.end(), {option, s.recordDir + "/session" + (option[2] == 'c' ? ".pcap" : ".log")});
    }
    s.prog = spawn("program", programArgs, m.pin ? opt.serverCpu : -1);
    s.ctl = spawnListener("rfidctl", {RFIDCTL_PATH, "listen", "--bind", "127.0.0.1:" + std::to_string(kCtlPort), "--json"},
                          kCtlPort, m.pin ? opt.serverCpu : -1);
    client.open(opt.readers);

    s.sides[kPlain] = {"plain", &s.base, {}, false, bench::kBaselinePort};
    s.sides[kBatched] = {"batched", &s.batched, {}, false, kBatchedPort};
    s.sides[kWindow] = {"program", &s.prog, {}, true, bench::kProgramPort};
    s.sides[kCtl] = {"rfidctl", &s.ctl, {}, false, kCtlPort};
    for (Side &side : s.sides)
        aimAt(side);
    return true;
}

void printHeader(const Machine &m, const Servers &s)
{
    std::printf("rfid load benchmark%s: %ld CPUs, servers on CPU %d, client on CPU %d%s, %d reader sockets\n",
                opt.smoke ? " (smoke: about a second per part, no verdicts)" : "", m.cpus, opt.serverCpu,
                opt.clientCpu, m.pin ? "" : " (not pinned: fewer than 2 CPUs)", opt.readers);
    std::printf("socket receive buffer granted: program %d bytes, plain loop %d bytes, batched loop %d bytes; "
                "priority %s\n",
                s.prog.rcvbuf, s.base.rcvbuf, s.batched.rcvbuf,
                m.raised ? "raised (nice -10)" : "normal (raising it was refused)");
    if (opt.record)
        std::printf("the window records the session: --capture and --log in %s\n", s.recordDir.c_str());
    std::printf("each point %d time(s) per side, the plain loop, the batched loop, the program and rfidctl listen "
                "in turn; the better one counts\n\n", opt.runs);
    std::fflush(stdout);
}

// What the runs found, for the report.
struct Results
{
    std::vector<Row> rows;               // the program and rfidctl against both loops
    std::vector<std::string> trace;      // every probe of the loss-free searches
    std::vector<Load> programFloods;     // the window's floods of new reports
    // The window's loss-free run on new reports, as its datagram tap counted it.
    long long progReceived = 0, progAcks = 0, progReplies = 0;
    Load ctlLossFree;                    // rfidctl's loss-free run on new reports
    Load hostile[2];                     // the F2 flood, the random flood
    LoadFigures ceiling;                 // the load generator against a server that answers nothing
};

// Closed-loop round trip, every side in turn, opt.runs times.
PerSide<std::vector<Rtt>> roundTrips(Servers &s, Work w)
{
    PerSide<std::vector<Rtt>> rtt;
    for (int run = 0; run < opt.runs; ++run)
        for (int i = 0; i < kSides; ++i) {
            rtt[i].push_back(closedLoop(client, s.sides[i], w, opt.rttSeconds));
            const Rtt &r = rtt[i].back();
            std::printf("  rtt       %-8s %-11s p50 %7.1f us  p99 %7.1f us  (ack p50 %.1f p99 %.1f)  %ld samples, %ld timeouts\n",
                        s.sides[i].name, workName(w), r.p50, r.p99, r.ackP50, r.ackP99, r.samples, r.timeouts);
            std::fflush(stdout);
        }
    return rtt;
}

// Saturation: as fast as this client can send, every side in turn, opt.runs times.
PerSide<std::vector<Load>> saturatingFloods(Servers &s, Work w, Results &results)
{
    PerSide<std::vector<Load>> flood;
    for (int run = 0; run < opt.runs; ++run)
        for (int i = 0; i < kSides; ++i) {
            flood[i].push_back(openLoop(client, s.sides[i], w, 0, opt.floodSeconds[w]));
            const Load &L = flood[i].back();
            std::printf("  flood     %-8s %-11s sent %8.0f/s  answers %8.0f/s (best second %8.0f/s)  server drops %lld",
                        s.sides[i].name, workName(w), L.offered, L.replyRate, L.bestWindow, L.serverDrops);
            if (s.sides[i].window && w == NewReports)
                std::printf("  lag %.0f ms  rss %+.1f MB (peak %+.1f MB)  largest batch %lld", L.lagMs,
                            (L.rssAfterKb - L.rssBeforeKb) / 1024.0, (L.peakKb - L.rssBeforeKb) / 1024.0,
                            L.largestBatch);
            if (s.sides[i].window)
                std::printf("  [program: %lld received, %lld acks, %lld replies]", L.progDatagrams, L.progAcks,
                            L.progReplies);
            if (L.clientDrops)
                std::printf("  (client dropped %lld replies!)", L.clientDrops);
            if (L.generatorBehind)
                std::printf("  (the generator fell behind)");
            std::printf("\n");
            std::fflush(stdout);
            if (s.sides[i].window && w == NewReports)
                results.programFloods.push_back(L);
        }
    return flood;
}

bool higherRate(const Load &a, const Load &b) { return a.replyRate > b.replyRate; }
bool higherWindow(const Load &a, const Load &b) { return a.bestWindow > b.bestWindow; }

// Loss-free rate, each side searched from the best of its floods.
PerSide<Load> lossFreeRates(Servers &s, Work w, const PerSide<std::vector<Load>> &flood, Results &results)
{
    PerSide<Load> lf;
    for (int i = 0; i < kSides; ++i) {
        const double cap = bestOf(flood[i], higherRate).replyRate / repliesPer(w);
        lf[i] = searchLossFree(client, s.sides[i], w, cap, opt.bisectSteps, opt.probeSeconds, opt.runs, &results.trace);
    }
    return lf;
}

// The program's and rfidctl's figures against both loops', as rows of the
// report. The window is held to every target; rfidctl listen to its rates on
// new reports. A flood's figure is the peak handled: answers in its best second.
void compare(Work w, const PerSide<std::vector<Rtt>> &rtt, const PerSide<std::vector<Load>> &flood,
             const PerSide<Load> &lf, Results &results)
{
    if (w == NewReports) {
        results.progReceived = lf[kWindow].progDatagrams;
        results.progAcks = lf[kWindow].progAcks;
        results.progReplies = lf[kWindow].progReplies;
        results.ctlLossFree = lf[kCtl];
    }
    auto lowerP99 = [](const Rtt &a, const Rtt &b) { return a.p99 < b.p99; };
    auto lowerP50 = [](const Rtt &a, const Rtt &b) { return a.p50 < b.p50; };
    const bool repeats = w == Repeats;
    const double rateTarget = repeats ? 0.95 : 0.9;
    std::vector<Row> &rows = results.rows;
    auto p50 = [&](int s) { return bestOf(rtt[s], lowerP50).p50; };
    auto p99 = [&](int s) { return bestOf(rtt[s], lowerP99).p99; };
    auto peak = [&](int s) { return bestOf(flood[s], higherWindow).bestWindow; };
    auto whole = [&](int s) { return bestOf(flood[s], higherRate).replyRate; };
    for (int s : {kWindow, kCtl}) {
        const bool window = s == kWindow;
        const std::string who = window ? "" : "rfidctl: ";
        const Row::Kind rateKind = window || !repeats ? Row::AtLeast : Row::None;
        rows.push_back({workName(w), who + "round trip p50", p50(s), p50(kPlain), p50(kBatched), "us", 1,
                        window ? Row::AtMost : Row::None, 1.2});
        rows.push_back({workName(w), who + "round trip p99", p99(s), p99(kPlain), p99(kBatched), "us", 1,
                        window ? Row::AtMost : Row::None, 1.5});
        rows.push_back({workName(w), who + "loss-free rate (< 0.1 % lost, reports/s)", lf[s].offered,
                        lf[kPlain].offered, lf[kBatched].offered, "/s", 0, opt.smoke ? Row::None : rateKind,
                        rateTarget});
        rows.push_back({workName(w), who + "peak handled, best second (answers/s)", peak(s), peak(kPlain),
                        peak(kBatched), "/s", 0, rateKind, rateTarget});
        char figure[80];
        std::snprintf(figure, sizeof figure, "%sanswers/s over the whole %.0f s flood", who.c_str(),
                      opt.floodSeconds[w]);
        rows.push_back({workName(w), figure, whole(s), whole(kPlain), whole(kBatched), "/s", 0, Row::None, 0});
    }
}

// The load generator alone, as fast as it offers, against a socket nobody
// reads: what it can offer at all, on this client's CPU.
void measureCeiling(const Machine &, Results &results)
{
    const LoadFigures &g = results.ceiling = generatorCeiling(opt.floodSeconds[NewReports], kCeilingReaders);
    std::printf("  generator  as fast as it offers, %d readers, to a server that answers nothing: %.0f reports/s, "
                "%llu sent\n",
                kCeilingReaders, g.achievedRate, (unsigned long long)g.sent);
    std::fflush(stdout);
}

// The hostile floods, the window alone.
void hostileFloods(Servers &s, Results &results)
{
    for (Work w : {DeviceFlood, RandomFlood}) {
        Load &L = results.hostile[w - DeviceFlood];
        L = openLoop(client, s.sides[kWindow], w, 0, opt.floodSeconds[w]);
        std::printf("  flood     program  %-11s sent %8.0f/s  received %lld  lag %.0f ms  rss %+.1f MB (peak %+.1f MB)"
                    "  table rows %lld  server drops %lld\n",
                    workName(w), L.offered, L.progDatagrams, L.lagMs, (L.rssAfterKb - L.rssBeforeKb) / 1024.0,
                    (L.peakKb - L.rssBeforeKb) / 1024.0, L.rows, L.serverDrops);
        std::fflush(stdout);
        // The device table empties with the next search: the random flood
        // starts from it as full as the F2 flood left it, which is the worse case.
    }
}

void stopServers(Servers &s)
{
    stopChild(s.prog, true);
    stopChild(s.base, false);
    stopChild(s.batched, false);
    stopChild(s.ctl, false);
    if (opt.record) {
        for (const char *name : {"/session.pcap", "/session.log"})
            ::unlink((s.recordDir + name).c_str());
        ::rmdir(s.recordDir.c_str());
    }
}

// ------------------------------------------------------ printing the report

// The table of ratios, against the plain loop and against the batched one;
// each row against its target (on the batched ratio); a missed one is added to misses.
void printRatios(const Results &results, std::vector<std::string> &misses)
{
    std::printf("\n%-12s %-52s %11s %11s %11s %8s %10s  %s\n", "workload", "figure", "program", "plain loop",
                "batched", "/plain", "/batched", "target (on /batched)");
    for (const Row &r : results.rows) {
        const double toPlain = r.plain > 0 ? r.program / r.plain : NAN;
        const double ratio = r.batched > 0 ? r.program / r.batched : NAN;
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
        std::printf("%-12s %-52s %11s %11s %11s %8s %10s  %s\n", r.work.c_str(), r.figure.c_str(),
                    num(r.program, r.digits).c_str(), num(r.plain, r.digits).c_str(),
                    num(r.batched, r.digits).c_str(), num(toPlain, 2).c_str(), num(ratio, 2).c_str(),
                    target.c_str());
    }
}

// The figures of the program alone, below the ratios; a missed target is added to misses.
void printAbsolutes(const Results &results, std::vector<std::string> &misses)
{
    // Window lag and memory: the worse of the program's floods.
    double lag = 0, rss = 0, peak = 0;
    long long floodReceived = 0, floodAcks = 0, floodReplies = 0;
    for (const Load &L : results.programFloods) {
        lag = std::max(lag, L.lagMs);
        rss = std::max(rss, (L.rssAfterKb - L.rssBeforeKb) / 1024.0);
        peak = std::max(peak, (L.peakKb - L.rssBeforeKb) / 1024.0);
        floodReceived += L.progDatagrams;
        floodAcks += L.progAcks;
        floodReplies += L.progReplies;
    }

    auto absolute = [&](const char *work, const std::string &figure, const std::string &value, bool met,
                        const std::string &target) {
        std::string t = opt.smoke || target.empty() ? "-" : target + (met ? "  met" : "  MISSED");
        if (!opt.smoke && !target.empty() && !met)
            misses.push_back(std::string(work) + ": " + figure);
        std::printf("%-12s %-52s %35s %8s %10s  %s\n", work, figure.c_str(), value.c_str(), "", "", t.c_str());
    };
    char fig[80];
    const LoadFigures &g = results.ceiling;
    absolute("generator", "reports/s offered, " + std::to_string(kCeilingReaders) + " readers, nobody answering",
             num(g.achievedRate, 0),
             g.achievedRate >= 250000, ">= 250000/s");
    std::snprintf(fig, sizeof fig, "window lag after a %.0f s flood (ms)", opt.floodSeconds[NewReports]);
    absolute("new reports", fig, num(lag, 0), lag <= 200, "<= 200 ms");
    absolute("new reports", "resident memory growth, after / peak (MB)", num(rss, 1) + " / " + num(peak, 1),
             rss <= 10, "<= 10 MB");
    // Counted by the program's own allocator over the second half of each
    // flood of new reports (the steady state), per report acknowledged.
    long long listenerAllocs = 0, guiAllocs = 0, allocAcks = 0;
    for (const Load &L : results.programFloods) {
        if (L.allocAcks <= 0)
            continue;
        listenerAllocs += L.listenerAllocs;
        guiAllocs += L.guiAllocs;
        allocAcks += L.allocAcks;
    }
    const double perReport = allocAcks > 0 ? double(listenerAllocs) / double(allocAcks) : NAN;
    absolute("new reports", "allocations per report, listener thread (steady state)",
             num(perReport, 6) + " (" + std::to_string(listenerAllocs) + " / " + std::to_string(allocAcks) + ")",
             listenerAllocs == 0 && allocAcks > 0, "= 0");
    absolute("new reports", "allocations per report, GUI thread (steady state)",
             num(allocAcks > 0 ? double(guiAllocs) / double(allocAcks) : NAN, 6) + " (" + std::to_string(guiAllocs) + ")",
             true, "");
    // Counted by the program's datagram tap: acknowledgements and replies
    // sent against the datagrams received, over the floods and the loss-free
    // run; rfidctl's by the acknowledgements this client received.
    const long long progReceived = results.progReceived, progAcks = results.progAcks,
                    progReplies = results.progReplies;
    const bool everyAck = progAcks == progReceived && floodAcks == floodReceived;
    absolute("new reports", "acks sent (replies sent) / reports received",
             std::to_string(progAcks + floodAcks) + " (" + std::to_string(progReplies + floodReplies) + ") / "
                 + std::to_string(progReceived + floodReceived),
             everyAck, "all acked");
    // rfidctl's own counts go to its output, which nobody reads here: its
    // acknowledgements as this client received them in its loss-free run.
    absolute("new reports", "rfidctl: acks received / reports sent, loss-free run",
             std::to_string(results.ctlLossFree.acks) + " / " + std::to_string(results.ctlLossFree.sent), true, "");
    for (Work w : {DeviceFlood, RandomFlood}) {
        const Load &L = results.hostile[w - DeviceFlood];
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
}

void printVerdict(const std::vector<std::string> &misses)
{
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
}

} // namespace

int main(int argc, char **argv)
{
    if (!readOptions(argc, argv))
        return 2;
    const Machine machine = prepare();
    if (opt.profile >= 0)
        return profileOne(machine);

    Servers servers;
    if (!startServers(machine, servers))
        return 1;
    printHeader(machine, servers);

    Results results;
    measureCeiling(machine, results);
    for (Work w : {Repeats, NewReports}) {
        const PerSide<std::vector<Rtt>> rtt = roundTrips(servers, w);
        const PerSide<std::vector<Load>> flood = saturatingFloods(servers, w, results);
        const PerSide<Load> lossFree = lossFreeRates(servers, w, flood, results);
        compare(w, rtt, flood, lossFree, results);
    }
    hostileFloods(servers, results);
    stopServers(servers);

    std::vector<std::string> misses;
    printRatios(results, misses);
    printAbsolutes(results, misses);
    printVerdict(misses);
    return 0;
}
