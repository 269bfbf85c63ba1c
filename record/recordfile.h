// A file written in whole records: what is on the disk, after a flush, after
// a failed write (a full disk) or when the process is killed at any moment,
// always ends at a record's end, so a capture or a log always opens.
//
// Records are gathered in memory, through a stdio stream for writers that
// want one (libpcap), and go to the file only at flush(), between records.
// A write that fails halfway is cut back off the file.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <string>

class RecordFile
{
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Creates or empties the file. False with the system's reason in *error.
    bool open(const QString &path, QString *error);
    // What is written to it is in memory once the stream is flushed.
    std::FILE *stream() const { return m_stream; }

    void write(const char *data, std::size_t bytes)
    {
        if (!failed())
            m_pending.append(data, bytes);
    }
    // What write() appends to, for a writer that builds its records in
    // place; it must append nothing once the file has failed.
    std::string &pending() { return m_pending; }
    // Puts everything written so far into the file; false once it has failed.
    bool flush();
    void close();

    bool failed() const { return !m_error.isEmpty(); }
    // Why the file failed (the system's reason), or empty.
    QString error() const { return m_error; }

private:
    static ssize_t streamWrite(void *self, const char *data, std::size_t bytes);
    static constexpr std::size_t kStreamBuffer = 64 * 1024;

    int m_fd = -1;
    std::FILE *m_stream = nullptr;
    std::string m_pending;   // keeps its room from one flush to the next
    long long m_size = 0;   // bytes in the file, all whole records
    QString m_error;
};
