// A session capture: every datagram the process sends or receives through
// the endpoint, with its real addresses, ports and time, in a standard
// capture file (libpcap, raw IPv4 link type, nanosecond times) that
// Wireshark and tshark open as it is.
//
// As the process's DatagramTap it only copies each datagram into a bounded
// queue; a thread of its own, at the lowest priority, writes them and flushes
// every kFlushPeriod (and every kFlushEvery packets), always at the end of a
// whole packet, so that a kill at any moment loses at most the last period
// and leaves a file that opens. When the CPU is short and the writer falls
// behind, datagrams are dropped and counted rather than making the sender or
// the listener wait; the count is reported.
#pragma once

#include "net/udpendpoint.h"
#include "record/handover.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CaptureFile : public DatagramTap
{
public:
    // Told, on the writer thread, once when the file fails (a full disk) and
    // whenever datagrams had to be dropped; the text names the file.
    using Problem = std::function<void(const QString &text)>;

    // nullptr with the reason in *error when the file cannot be created.
    static std::unique_ptr<CaptureFile> open(const QString &path, Problem problem, QString *error);
    // Writes what is queued, flushes and closes. Unset it as the tap first.
    ~CaptureFile() override;

    void datagram(Direction direction, int fd, const char *data, int size, const sockaddr_in &peer) override;
    void socketClosed(int fd) override;

    QString path() const { return m_path; }

    static constexpr std::chrono::milliseconds kFlushPeriod{200};
    // Enough for 80 000 datagrams a second; a queue takes about 3.5 MB.
    static constexpr std::size_t kMaxQueued = 1 << 14;
    static constexpr std::size_t kFlushEvery = 4096;   // packets
    static constexpr std::size_t kMaxQueuedBytes = 8u << 20;

private:
    // The protocol's datagrams but its longest commands fit in a record:
    // no allocation for them on the sender's or the listener's thread.
    static constexpr int kInline = 120;
    struct Record
    {
        timespec time;
        sockaddr_in local;
        sockaddr_in peer;
        Direction direction;
        int size;
        char inlined[kInline];
        QByteArray large;   // a longer datagram
        const char *data() const { return size <= kInline ? inlined : large.constData(); }
    };
    struct Impl;

    CaptureFile(const QString &path, Problem problem, std::unique_ptr<Impl> impl);
    bool localAddress(int fd, sockaddr_in *local);
    void run();

    const QString m_path;
    Problem m_problem;
    std::unique_ptr<Impl> m_impl;
    HandOver<Record> m_queue{kMaxQueued, kMaxQueuedBytes};

    // The address each socket is bound to, asked of the system once per
    // socket; each thread keeps the last one it used, valid until a socket
    // is closed (m_generation).
    const unsigned m_id;
    std::atomic<unsigned> m_generation{0};
    std::mutex m_socketsLock;
    std::vector<std::pair<int, sockaddr_in>> m_sockets;

    std::thread m_writer;
};
