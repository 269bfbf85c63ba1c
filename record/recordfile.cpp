#include "record/recordfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RecordFile::~RecordFile()
{
    close();
}

ssize_t RecordFile::streamWrite(void *self, const char *data, std::size_t bytes)
{
    static_cast<RecordFile *>(self)->write(data, bytes);
    return ssize_t(bytes);
}

bool RecordFile::open(const QString &path, QString *error)
{
    close();
    m_error.clear();
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    cookie_io_functions_t io = {};
    io.write = &RecordFile::streamWrite;
    m_stream = fopencookie(this, "w", io);
    if (!m_stream) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        close();
        return false;
    }
    // A flush of the stream only moves its bytes into m_pending, never to
    // the file: a buffer is safe, and cheaper than a call for every fwrite.
    std::setvbuf(m_stream, nullptr, _IOFBF, kStreamBuffer);
    m_size = 0;
    return true;
}

bool RecordFile::flush()
{
    if (m_fd < 0 || failed())
        return false;
    if (m_stream)
        std::fflush(m_stream);
    const char *at = m_pending.data();
    std::size_t left = m_pending.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            // Whatever part of the records went out is taken back (a
            // device such as /dev/full keeps nothing to take back).
            struct stat st = {};
            if (fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(m_fd, off_t(m_size)) != 0)
                m_error += QStringLiteral(", and the file could not be cut back to its last whole record");
            m_pending.clear();
            return false;
        }
        at += n;
        left -= std::size_t(n);
    }
    m_size += (long long)m_pending.size();
    m_pending.clear();
    return true;
}

void RecordFile::close()
{
    if (m_fd >= 0)
        flush();
    if (m_stream) {
        std::fclose(m_stream);   // flushed: writes nothing more
        m_stream = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_pending.clear();
}
