// Builds a frame field by field, the mirror of ByteReader: the encoders of
// every kind write through it, so that no frame is assembled by hand, and
// each decoder reads back in the same order with the same names.
#pragma once

#include "protocol/ipv4.h"

#include <QByteArray>

class ByteWriter
{
public:
    explicit ByteWriter(quint8 kind, int capacity = 16)
    {
        m_data.reserve(capacity);
        m_data.append(char(kind));
    }

    ByteWriter &u8(quint8 value)
    {
        m_data.append(char(value));
        return *this;
    }
    ByteWriter &u16le(quint16 value)
    {
        m_data.append(char(value & 0xFF));
        m_data.append(char(value >> 8));
        return *this;
    }
    ByteWriter &u32le(quint32 value)
    {
        return u16le(quint16(value & 0xFFFF)).u16le(quint16(value >> 16));
    }
    ByteWriter &ipv4(const Ipv4 &address)
    {
        m_data.append(reinterpret_cast<const char *>(address.b.data()), 4);
        return *this;
    }
    ByteWriter &bytes(const QByteArray &bytes)
    {
        m_data.append(bytes);
        return *this;
    }
    ByteWriter &bytes(const char *bytes, int count)
    {
        m_data.append(bytes, count);
        return *this;
    }
    // Exactly `width` bytes: cut, or filled up with zero bytes.
    ByteWriter &fixed(const QByteArray &bytes, int width)
    {
        const int n = qMin(bytes.size(), width);
        m_data.append(bytes.constData(), n);
        if (n < width)
            m_data.append(QByteArray(width - n, '\0'));
        return *this;
    }

    // The frame as written, without the command guard (finished() adds it).
    QByteArray take() { return std::move(m_data); }

private:
    QByteArray m_data;
};
