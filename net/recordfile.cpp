/*
 * Writes through a stdio stream with a buffer the class owns. beginRecord() counts the bytes
 * announced since the last flush and flushes early when the next record would not fit. The first
 * error sticks: writes and flushes then return false until the file is opened again.
 */
#include "net/recordfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

RecordFile::~RecordFile()
{
    close();
}

bool RecordFile::open(const QString &path, QString *error)
{
    close();
    m_error.clear();
    m_file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!m_file) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_buffer = std::make_unique<char[]>(kBufferSize);
    // Must come before any other operation on the stream.
    std::setvbuf(m_file, m_buffer.get(), _IOFBF, kBufferSize);
    m_unflushed = 0;
    return true;
}

bool RecordFile::fail()
{
    // EIO stands in for an errno of 0, and the first reason is kept.
    if (m_error.isEmpty())
        m_error = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    return false;
}

bool RecordFile::beginRecord(std::size_t bytes)
{
    if (!m_file || failed())
        return false;
    // One byte of margin: a buffer filled to its last byte is written out at once.
    if (m_unflushed + bytes + 1 > kBufferSize && m_unflushed > 0 && !flush())
        return false;
    // With 262000 bytes counted, a record of 143 still fits; one of 144 flushes first and the
    // count restarts.
    m_unflushed += bytes;
    return true;
}

bool RecordFile::write(const void *data, std::size_t bytes)
{
    if (!m_file || failed())
        return false;
    errno = 0;
    if (bytes > 0 && std::fwrite(data, 1, bytes, m_file) != bytes)
        return fail();
    return true;
}

bool RecordFile::flush()
{
    if (!m_file || failed())
        return false;
    errno = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        return fail();
    m_unflushed = 0;
    return true;
}

void RecordFile::close()
{
    if (!m_file)
        return;
    if (!failed())
        flush();
    // The stream is closed before its buffer is freed.
    std::fclose(m_file);
    m_file = nullptr;
    m_buffer.reset();
}
