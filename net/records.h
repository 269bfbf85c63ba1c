// What the window, the full log and rfidctl keep of each datagram once the
// listener has handled it: a compact record (when it came, from whom, its
// bytes, its fate, and what it showed and sent), laid out one after the
// other in one buffer, so that a whole batch travels from the listener to
// the window as one copy. A line's text is made from the record only when
// it is shown, the way Wireshark's packet list keeps a frame and makes a
// column's text when its row is drawn.
//
// A record also holds what a sender on the GUI thread posts as a text of
// its own (a window event or pending line given whole: Effect::Plain).
#pragma once

#include "net/effects.h"
#include "protocol/devicerecord.h"

#include <QByteArray>
#include <QString>

#include <ctime>
#include <memory>

class RecordView;
struct Handled;

class RecordBuffer
{
public:
    RecordBuffer() = default;
    RecordBuffer(RecordBuffer &&other) noexcept { swap(other); }
    RecordBuffer &operator=(RecordBuffer &&other) noexcept
    {
        swap(other);
        return *this;
    }
    RecordBuffer(const RecordBuffer &) = delete;
    RecordBuffer &operator=(const RecordBuffer &) = delete;

    // The record of a handled datagram, received at `at`.
    void append(const Handled &handled, const QByteArray &datagram, const timespec &at);
    // A window event (or pending line, kPendingLine) given as its text, now.
    void appendPlain(int code, const QString &text);
    // Every record of another buffer, in one copy.
    void append(const RecordBuffer &other);

    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    qint64 bytes() const { return m_size; }
    // Room for this many bytes of records, taken now.
    void reserve(qint64 bytes);
    // Empty, with its room kept.
    void clear()
    {
        m_size = 0;
        m_count = 0;
    }
    void swap(RecordBuffer &other) noexcept;

    class const_iterator;
    const_iterator begin() const;
    const_iterator end() const;
    // The records from the byte offset `at` (an earlier bytes()) on.
    const_iterator from(qint64 at) const;

    // The effects of a record of this buffer, to change (the window's queue
    // takes back what it cannot show).
    Effects &effectsOf(const RecordView &record);
    // Removes the records none of whose effects the window would show,
    // keeping the order of the others, in place.
    void removeUnshown();

    // One record as bytes of its own (the full log keeps it for its
    // writer), and the record such a copy holds.
    static QByteArray copyOf(const RecordView &record);
    static RecordView viewOf(const QByteArray &copy);

private:
    char *grow(qint64 bytes);

    std::unique_ptr<char[]> m_data;
    qint64 m_size = 0;
    qint64 m_capacity = 0;
    int m_count = 0;
};

// How a record is laid out: this head, then its text (UTF-16), the datagram,
// the frames sent and the sector data, the whole padded to 8 bytes.
struct RecordHead
{
    timespec at;
    quint32 length;       // of the whole record, head included
    quint32 textUnits;    // of the text, in UTF-16 units
    quint16 size;         // of the datagram
    quint16 dataSize;     // of the sector data
    quint8 frameSize[kMostFramesSent];
    DatagramFate fate;
    bool ok;
    bool textNull;
    Peer from;
    Effects effects;
};

// One record of a buffer (valid while the buffer holds it unchanged).
class RecordView
{
public:
    explicit RecordView(const RecordHead *head = nullptr) : m_head(head) {}

    const timespec &at() const { return m_head->at; }
    const Peer &from() const { return m_head->from; }
    DatagramFate fate() const { return m_head->fate; }
    bool ok() const { return m_head->ok; }
    const Effects &effects() const { return m_head->effects; }
    int length() const { return int(m_head->length); }

    // The datagram as received; views of the record's own bytes, valid while it is.
    QByteArray datagram() const { return view(datagramData(), m_head->size); }
    const char *datagramData() const;
    int datagramSize() const { return m_head->size; }
    QByteArray frame(int index) const;
    QByteArray sectorData() const;
    QString text() const;

    // The text of an effect, made now: a line, a field's text, a row's
    // joined fields.
    QString text(const Effect &effect) const;
    // The device record a row shows (ShowRow, or Plain rows by their text).
    DeviceRecord row(const Effect &effect) const;

    const RecordHead *head() const { return m_head; }

private:
    static QByteArray view(const char *data, int size);
    const char *textData() const;

    const RecordHead *m_head;
};

class RecordBuffer::const_iterator
{
public:
    explicit const_iterator(const char *at = nullptr) : m_at(at) {}
    RecordView operator*() const { return RecordView(reinterpret_cast<const RecordHead *>(m_at)); }
    const_iterator &operator++()
    {
        m_at += reinterpret_cast<const RecordHead *>(m_at)->length;
        return *this;
    }
    bool operator!=(const const_iterator &o) const { return m_at != o.m_at; }
    bool operator==(const const_iterator &o) const { return m_at == o.m_at; }

private:
    const char *m_at;
};

inline RecordBuffer::const_iterator RecordBuffer::begin() const { return const_iterator(m_data.get()); }
inline RecordBuffer::const_iterator RecordBuffer::end() const { return const_iterator(m_data.get() + m_size); }
inline RecordBuffer::const_iterator RecordBuffer::from(qint64 at) const { return const_iterator(m_data.get() + at); }
