// A file written in whole records: what reaches the disk, after a flush or
// when the process is killed at any moment, always ends at a record's end.
// stdio writes its buffer out by itself when a write does not fit, which may
// be in the middle of a record; so the buffer is ours and large, and a record
// that would not fit flushes what is there first.
#pragma once

#include <QString>

#include <cstdio>
#include <memory>

class RecordFile
{
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Creates or empties the file. False with a reason in *error.
    bool open(const QString &path, QString *error);
    std::FILE *stream() const { return m_file; }

    // Before the bytes of one record go to stream(): makes room for them.
    // False once the file has failed (see error()).
    bool beginRecord(std::size_t bytes);
    bool write(const void *data, std::size_t bytes);
    // Hands everything written to the system; false once the file has failed.
    bool flush();
    // Stops using the file; flushes first unless it has failed.
    void close();

    bool failed() const { return !m_error.isEmpty(); }
    // Why the file failed (the system's reason), or empty.
    QString error() const { return m_error; }

    static constexpr std::size_t kBufferSize = 256 * 1024;

private:
    bool fail();

    std::FILE *m_file = nullptr;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_unflushed = 0;
    QString m_error;
};
