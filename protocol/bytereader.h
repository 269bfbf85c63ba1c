// Reads a datagram field by field, the mirror of ByteWriter: a decoder reads
// its fields in the order its encoder writes them, with the same names
// (w.u16le(c.port) and c.port = r.u16le()). Every read is bounds-checked: a
// read past the end returns zero (or empty bytes), leaves the cursor at the
// end and clears ok() for good, so a decoder reads its fields and checks once.
#pragma once

#include "protocol/ipv4.h"
#include "protocol/kinds.h"

#include <QByteArray>
#include <cstring>

class ByteReader
{
public:
    // The bytes are read where they lie: they outlive the reader.
    explicit ByteReader(const QByteArray &data) : m_data(data.constData()), m_size(data.size()) {}
    ByteReader(const char *data, int size) : m_data(data), m_size(size > 0 ? size : 0) {}
    // Past the kind byte, which ByteWriter's constructor writes and
    // isWhole() has checked: where every decoder starts.
    static ByteReader afterKind(const QByteArray &data)
    {
        ByteReader r(data);
        r.skip(1);
        return r;
    }

    int size() const { return m_size; }
    bool ok() const { return m_ok; }
    // The cursor: the offset of the next field.
    int pos() const { return m_pos; }
    int remaining() const { return m_size - m_pos; }
    // Where the cursor is, for a field compared or copied in place.
    const char *here() const { return m_data + m_pos; }
    bool has(int offset, int length) const
    {
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }

    // ------------------------------------------ at the cursor, moving it on

    quint8 u8() { return take(1) ? u8(m_pos - 1) : 0; }
    quint16 u16le() { return take(2) ? le16(m_data + m_pos - 2) : 0; }
    quint32 u32le()
    {
        return take(4) ? quint32(le16(m_data + m_pos - 4)) | quint32(le16(m_data + m_pos - 2)) << 16 : 0;
    }
    Ipv4 ipv4() { return take(4) ? Ipv4::fromBytes(m_data + m_pos - 4) : Ipv4(); }
    QByteArray bytes(int length) { return take(length) ? QByteArray(m_data + m_pos - length, length) : QByteArray(); }
    // Everything from the cursor to the end (empty at the end).
    QByteArray rest()
    {
        const int from = m_pos;
        m_pos = m_size;
        return QByteArray(m_data + from, m_size - from);
    }
    // The same into `into`, which keeps its room: a value decoded into again
    // and again allocates nothing once its room suffices.
    void restInto(QByteArray &into)
    {
        const int from = m_pos;
        m_pos = m_size;
        into.resize(m_size - from);
        if (m_size > from)
            std::memcpy(into.data(), m_data + from, size_t(m_size - from));
    }
    // Over bytes the program does not read.
    void skip(int length) { take(length); }

    // ------------------ at an offset, the cursor untouched: for the bytes
    // that choose a layout before it is read

    quint8 u8(int offset)
    {
        if (!has(offset, 1)) { m_ok = false; return 0; }
        return quint8(m_data[offset]);
    }

private:
    static quint16 le16(const char *at) { return quint16(quint8(at[0]) | quint8(at[1]) << 8); }
    // Moves the cursor over `length` bytes; when they are not all there, to
    // the end, and the reader is no longer ok.
    bool take(int length)
    {
        if (!has(m_pos, length)) {
            m_ok = false;
            m_pos = m_size;
            return false;
        }
        m_pos += length;
        return true;
    }

    const char *m_data;
    int m_size;
    int m_pos = 0;
    bool m_ok = true;
};

// How a decoder ends: its value when the reader had every field, else
// nothing, and TooShort.
template<typename T>
std::optional<T> readValue(const ByteReader &r, T value, FrameFault *fault)
{
    if (!r.ok())
        return faulted<T>(fault, FrameFault::TooShort);
    return value;
}
