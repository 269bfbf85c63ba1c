#include "record/linelog.h"

#include "record/recordfile.h"

#include "protocol/format.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void appendLine(const QString &line, std::string *out)
{
    const QByteArray utf8 = line.toUtf8();
    const char *p = utf8.constData();
    const char *end = p + utf8.size();
    while (p < end) {
        // Line breaks are rare: copy up to the next one in one go.
        const char *stop = p;
        while (stop < end && *stop != '\n' && *stop != '\r')
            ++stop;
        out->append(p, size_t(stop - p));
        if (stop < end)
            out->append(*stop == '\n' ? "\\n" : "\\r");
        p = stop + 1;
    }
}

} // namespace

std::unique_ptr<LineLog> LineLog::open(const QString &path, Problem problem, QString *error)
{
    auto file = std::make_unique<RecordFile>();
    if (!file->open(path, error))
        return nullptr;
    return std::unique_ptr<LineLog>(new LineLog(path, std::move(problem), std::move(file)));
}

LineLog::LineLog(const QString &path, Problem problem, std::unique_ptr<RecordFile> file)
    : m_path(path), m_problem(std::move(problem)), m_file(std::move(file))
{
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
    clock_gettime(CLOCK_REALTIME, &r.time);
    r.line = line;
    if (!m_queue.push(std::move(r), std::size_t(line.size()) * 2 + sizeof(Record)))
        m_dropped.fetch_add(1, std::memory_order_relaxed);
}

void LineLog::add(const RecordView &record)
{
    // Stamped when the log takes it, like every other line: the listener's
    // records come in batches, after lines the GUI thread may have added in
    // between, and a log's times must never run backwards.
    Record r;
    clock_gettime(CLOCK_REALTIME, &r.time);
    r.record = RecordBuffer::copyOf(record);
    // What its lines' texts will take, roughly: three characters a byte.
    if (m_queue.push(std::move(r), std::size_t(record.length()) * 6 + sizeof(Record)))
        return;
    int lines = 0;
    for (const Effect &e : record.effects())
        lines += e.isLine();
    m_dropped.fetch_add(std::uint64_t(lines), std::memory_order_relaxed);
}

void LineLog::run()
{
    lowerThisThreadsPriority();
    std::vector<Record> batch;
    IsoTime time;
    std::uint64_t droppedWritten = 0;
    bool failureReported = false;
    auto writeLine = [&](const timespec &t, const QString &line) {
        std::string &out = m_file->pending();
        time.append(t, &out);
        out.push_back(' ');
        appendLine(line, &out);
        out.push_back('\n');
    };
    while (m_queue.take(batch, kFlushPeriod)) {
        if (!m_file->failed()) {
            // Lines lost to a full queue were lost before everything in this
            // batch: the count goes first, at the time of the first line after.
            const std::uint64_t dropped = m_dropped.load(std::memory_order_relaxed);
            if (dropped > droppedWritten) {
                timespec now;
                clock_gettime(CLOCK_REALTIME, &now);
                writeLine(batch.empty() ? now : batch.front().time,
                          QStringLiteral("(log %1: %2 lines not written, the writer fell behind)")
                              .arg(m_path)
                              .arg(dropped - droppedWritten));
                droppedWritten = dropped;
            }
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (batch[i].record.isNull()) {
                    writeLine(batch[i].time, batch[i].line);
                } else {
                    const RecordView record = RecordBuffer::viewOf(batch[i].record);
                    for (const Effect &e : record.effects())
                        if (e.isLine())
                            writeLine(batch[i].time, record.text(e));
                }
                // A writer short of CPU still gets its lines out piece by piece.
                if ((i + 1) % kFlushEvery == 0)
                    m_file->flush();
            }
            m_file->flush();
        }
        if (m_file->failed() && !failureReported) {
            failureReported = true;
            if (m_problem)
                m_problem(QStringLiteral("log %1: writing failed (%2); no more lines are written to it")
                              .arg(m_path, m_file->error()));
        }
    }
    m_file->close();
}
