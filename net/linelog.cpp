/*
 * Writes lines of text to a file on a thread of its own, so that add() does no file work. add()
 * stamps a line with the time and pushes it to a queue; run(), on the writer thread, takes
 * batches, formats each line and flushes once per batch. The destructor closes the queue, then
 * waits for the thread.
 */
#include "net/linelog.h"

#include "net/recordfile.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// "2026-12-16T12:24:37" and "+08:00" of one second, made again only when the
// second changes: a flood writes thousands of lines in the same second.
class TimeText
{
public:
    void format(const timespec &t, QByteArray *out)
    {
        // m_valid forces the first call to fill the texts, because the starting m_second of 0 is
        // itself a possible second.
        if (!m_valid || t.tv_sec != m_second) {
            tm local = {};
            localtime_r(&t.tv_sec, &local);
            char date[32], zone[8];
            std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
            std::strftime(zone, sizeof zone, "%z", &local);   // +0800
            m_date = date;
            // A colon goes in after the sign and the hours: +0530 becomes +05:30.
            m_zone = QByteArray(zone, 3) + ':' + QByteArray(zone + 3);
            m_second = t.tv_sec;
            m_valid = true;
        }
        char ms[8];
        // Cut, not rounded: 999999999 ns gives .999, so the fraction never reaches the next
        // second.
        std::snprintf(ms, sizeof ms, ".%03d", int(t.tv_nsec / 1000000));
        out->append(m_date).append(ms).append(m_zone);
    }

private:
    bool m_valid = false;
    time_t m_second = 0;
    QByteArray m_date;
    QByteArray m_zone;
};

void appendEscaped(const QString &line, QByteArray *out)
{
    QByteArray utf8 = line.toUtf8();
    // Escaped line breaks keep one added line on one line of the file.
    if (utf8.contains('\n') || utf8.contains('\r'))
        utf8.replace('\n', "\\n").replace('\r', "\\r");
    out->append(utf8);
}

} // namespace

std::unique_ptr<LineLog> LineLog::open(const QString &path, Problem problem, QString *error)
{
    // The file is opened before a LineLog exists, so a failure returns null and starts no thread.
    auto file = std::make_unique<RecordFile>();
    if (!file->open(path, error))
        return nullptr;
    return std::unique_ptr<LineLog>(new LineLog(path, std::move(problem), std::move(file)));
}

LineLog::LineLog(const QString &path, Problem problem, std::unique_ptr<RecordFile> file)
    : m_path(path), m_problem(std::move(problem)), m_file(std::move(file))
{
    // Started in the body, when the members run() uses have been initialised.
    m_writer = std::thread([this] { run(); });
}

LineLog::~LineLog()
{
    m_queue.close();
    if (m_writer.joinable())
        m_writer.join();
}

void LineLog::add(const QString &line)
{
    Record r;
    // Taken here, not in the writer, so time spent in the queue does not shift the stamp.
    clock_gettime(CLOCK_REALTIME, &r.time);
    r.line = line;
    // The second argument is the line's size in memory: 100 UTF-16 units count as 200 bytes plus
    // the Record.
    m_queue.push(std::move(r), std::size_t(line.size()) * 2 + sizeof(Record));
}

void LineLog::run()
{
    std::vector<Record> batch;
    TimeText time;
    QByteArray text;
    std::uint64_t droppedWritten = 0;
    bool failureReported = false;
    auto writeLine = [&](const timespec &t, const QString &line) {
        text.clear();
        time.format(t, &text);
        text.append(' ');
        appendEscaped(line, &text);
        text.append('\n');
        m_file->write(text.constData(), size_t(text.size()));
    };
    while (m_queue.take(batch, kFlushPeriod)) {
        // After a failure batches are still taken, and discarded, so the queue goes on being
        // emptied.
        if (!m_file->failed()) {
            // Lines lost to a full queue were lost before everything in this
            // batch: the count goes first, at the time of the first line after.
            const std::uint64_t dropped = m_queue.dropped();
            if (dropped > droppedWritten) {
                timespec now;
                clock_gettime(CLOCK_REALTIME, &now);
                writeLine(batch.empty() ? now : batch.front().time,
                          QStringLiteral("(log %1: %2 lines not written, the writer fell behind)")
                              .arg(m_path)
                              .arg(dropped - droppedWritten));
                // dropped() is compared as a running total: 5 already told and 8 now gives a line
                // for 3.
                droppedWritten = dropped;
            }
            for (const Record &r : batch)
                writeLine(r.time, r.line);
            m_file->flush();
        }
        // Checked after the flush, since buffered bytes may fail only there. The callback runs on
        // the writer thread, at most once.
        if (m_file->failed() && !failureReported) {
            failureReported = true;
            if (m_problem)
                m_problem(QStringLiteral("log %1: writing failed (%2); no more lines are written to it")
                              .arg(m_path, m_file->error()));
        }
    }
    m_file->close();
}
