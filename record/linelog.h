// A full log: every line handed to it, each after its local time in ISO 8601
// with milliseconds and the offset from UTC, in the order handed over, never
// cleared. UTF-8, one line a line: a line break inside a line is written as
// the two characters \n (and a carriage return as \r).
//
//   2026-12-16T12:24:37.123+08:00 Socket is bind to :127.0.0.1:39169
//
// add() only takes the time and queues the line; a thread of its own, at the
// lowest priority, writes and flushes every kFlushPeriod (and every
// kFlushEvery lines), at whole lines, so a kill loses at most the last
// period. When the CPU is short and the writer falls behind, lines are
// dropped and their count is written in their place.
#pragma once

#include "net/records.h"
#include "record/handover.h"

#include <QString>

#include <atomic>
#include <cstdint>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

class RecordFile;

class LineLog
{
public:
    // Told, on the writer thread, once when the file fails (a full disk).
    using Problem = std::function<void(const QString &text)>;

    // nullptr with the reason in *error when the file cannot be created.
    static std::unique_ptr<LineLog> open(const QString &path, Problem problem, QString *error);
    // Writes what is queued, flushes and closes.
    ~LineLog();

    // Thread-safe, never waits for the disk.
    void add(const QString &line);
    // Every line of a record (a datagram's, as the listener handled it), each
    // after the time the log took it; their texts are made on the writer's
    // thread, not the caller's.
    void add(const RecordView &record);

    QString path() const { return m_path; }

    static constexpr std::chrono::milliseconds kFlushPeriod{200};
    // Enough for 160 000 lines a second.
    static constexpr std::size_t kMaxQueued = 1 << 15;
    static constexpr std::size_t kFlushEvery = 4096;   // lines
    static constexpr std::size_t kMaxQueuedBytes = 16u << 20;

private:
    struct Record
    {
        timespec time;
        QString line;
        QByteArray record;   // a copy of the record whose lines these are, if not a line
    };

    LineLog(const QString &path, Problem problem, std::unique_ptr<RecordFile> file);
    void run();

    const QString m_path;
    Problem m_problem;
    std::unique_ptr<RecordFile> m_file;
    HandOver<Record> m_queue{kMaxQueued, kMaxQueuedBytes};
    // Lines of the records the full queue dropped.
    std::atomic<std::uint64_t> m_dropped{0};
    std::thread m_writer;
};
