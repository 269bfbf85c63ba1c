// Builds a frame field by field, the mirror of ByteReader: the encoders of
// every kind write through it, so that no frame is assembled by hand, and
// each decoder reads back in the same order with the same names.
#pragma once

#include "protocol/ipv4.h"

#include <QByteArray>
#include <cstring>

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
    ByteWriter &fixed(const QByteArray &bytes, int width) { return fixed(bytes.constData(), bytes.size(), width); }
    ByteWriter &fixed(const char *bytes, int count, int width)
    {
        const int n = qMin(count, width);
        m_data.append(bytes, n);
        if (n < width)
            m_data.append(QByteArray(width - n, '\0'));
        return *this;
    }
    ByteWriter &repeated(char byte, int count)
    {
        m_data.append(count, byte);
        return *this;
    }

    int size() const { return m_data.size(); }
    // The frame as written, without the command guard (finished() adds it).
    QByteArray take() { return std::move(m_data); }

private:
    QByteArray m_data;
};

// The same fields into room the caller owns, for the frames a listener sends
// for every report it takes: no allocation. The caller has made sure of the
// room (the frame's size is known before it is written); a layout written as
// a template over its writer then has one text for both.
class RoomWriter
{
public:
    RoomWriter(quint8 kind, char *out) : m_begin(out), m_at(out) { *m_at++ = char(kind); }

    RoomWriter &u8(quint8 value)
    {
        *m_at++ = char(value);
        return *this;
    }
    RoomWriter &u16le(quint16 value)
    {
        m_at[0] = char(value & 0xFF);
        m_at[1] = char(value >> 8);
        m_at += 2;
        return *this;
    }
    RoomWriter &u32le(quint32 value)
    {
        return u16le(quint16(value & 0xFFFF)).u16le(quint16(value >> 16));
    }
    RoomWriter &ipv4(const Ipv4 &address) { return bytes(reinterpret_cast<const char *>(address.b.data()), 4); }
    RoomWriter &bytes(const QByteArray &bytes) { return this->bytes(bytes.constData(), bytes.size()); }
    RoomWriter &bytes(const char *bytes, int count)
    {
        std::memcpy(m_at, bytes, size_t(count));
        m_at += count;
        return *this;
    }
    RoomWriter &fixed(const QByteArray &bytes, int width) { return fixed(bytes.constData(), bytes.size(), width); }
    RoomWriter &fixed(const char *bytes, int count, int width)
    {
        const int n = qMin(count, width);
        this->bytes(bytes, n);
        return repeated('\0', width - n);
    }
    RoomWriter &repeated(char byte, int count)
    {
        if (count > 0) {
            std::memset(m_at, byte, size_t(count));
            m_at += count;
        }
        return *this;
    }
    // Room for `count` bytes that the caller writes itself, at once.
    char *reserve(int count)
    {
        char *at = m_at;
        m_at += count;
        return at;
    }

    // The bytes written so far.
    int size() const { return int(m_at - m_begin); }

private:
    char *m_begin;
    char *m_at;
};
