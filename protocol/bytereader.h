// A bounds-checked view of a datagram. A read past the end returns zero and
// clears ok() for good, so a decoder reads its fields and checks once.
#pragma once

#include <QByteArray>

class ByteReader
{
public:
    explicit ByteReader(const QByteArray &data) : m_data(data) {}

    int size() const { return m_data.size(); }
    bool ok() const { return m_ok; }
    bool has(int offset, int length) const
    {
        return offset >= 0 && length >= 0 && offset <= m_data.size() && length <= m_data.size() - offset;
    }

    quint8 u8(int offset)
    {
        if (!has(offset, 1)) { m_ok = false; return 0; }
        return quint8(m_data.at(offset));
    }
    quint16 u16le(int offset)
    {
        if (!has(offset, 2)) { m_ok = false; return 0; }
        return quint16(quint8(m_data.at(offset)) | (quint8(m_data.at(offset + 1)) << 8));
    }
    quint32 u32le(int offset)
    {
        if (!has(offset, 4)) { m_ok = false; return 0; }
        return quint32(u16le(offset)) | (quint32(u16le(offset + 2)) << 16);
    }
    QByteArray bytes(int offset, int length)
    {
        if (!has(offset, length)) { m_ok = false; return QByteArray(); }
        return m_data.mid(offset, length);
    }
    // Everything from offset to the end; offset == size() gives empty bytes.
    QByteArray rest(int offset)
    {
        if (!has(offset, 0)) { m_ok = false; return QByteArray(); }
        return m_data.mid(offset);
    }

private:
    const QByteArray &m_data;
    bool m_ok = true;
};
