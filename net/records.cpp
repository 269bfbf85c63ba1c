/*
 * Packs handled datagrams and plain texts into one growing block of bytes and reads them back in
 * place. Both appends work out a padded length, take room with grow() and fill in the head and the
 * parts after it. RecordView finds a part by adding up the sizes in the head, so the writing and
 * reading order must stay the same. Growing can move the block, which ends the life of earlier
 * views and iterators.
 */
#include "net/records.h"

#include "net/handled.h"

#include "protocol/format.h"
#include "protocol/texts.h"
#include "protocol/wire.h"

#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable<RecordHead>::value, "records are copied as bytes");
static_assert(sizeof(RecordHead) % 8 == 0, "a record's text follows its head, aligned");

namespace {

constexpr qint64 padded(qint64 n)
{
    // Rounds up to a multiple of 8, so the next head is aligned: 61 becomes 64, and 64 stays.
    return (n + 7) & ~qint64(7);
}

// Copies `size` bytes to p and returns the end of them.
char *put(char *p, const void *bytes, int size)
{
    if (size > 0)
        std::memcpy(p, bytes, size_t(size));
    return p + size;
}

} // namespace

void RecordBuffer::reserve(qint64 bytes)
{
    if (bytes <= m_capacity)
        return;
    std::unique_ptr<char[]> data(new char[size_t(bytes)]);
    if (m_size > 0)
        std::memcpy(data.get(), m_data.get(), size_t(m_size));
    m_data = std::move(data);
    m_capacity = bytes;
}

// From a full 4096 bytes, 100 more make the capacity 8192, and 10000 more make it 14096. The room
// returned is not initialised; the caller must fill all of it.
char *RecordBuffer::grow(qint64 bytes)
{
    // Geometrically, and never shrunk: a buffer used batch after batch
    // reaches its size once.
    if (m_size + bytes > m_capacity)
        reserve(qMax(m_size + bytes, qMax<qint64>(4096, 2 * m_capacity)));
    // Worked out after reserve(), which may have replaced the block.
    char *at = m_data.get() + m_size;
    m_size += bytes;
    return at;
}

// Written in place, field by field: every datagram the listener takes
// passes here.
void RecordBuffer::append(const Handled &h, const QByteArray &datagram, const timespec &at)
{
    const int textBytes = 2 * h.line.size();
    qint64 length = qint64(sizeof(RecordHead)) + textBytes + datagram.size() + h.sectorData.size();
    for (int f = 0; f < h.frameCount; ++f)
        length += h.frames[size_t(f)].size;
    length = padded(length);
    char *p = grow(length);
    auto *head = reinterpret_cast<RecordHead *>(p);
    head->at = at;
    head->length = quint32(length);
    head->textUnits = quint32(h.line.size());
    // The datagram and sector data sizes must fit 16 bits and each frame size 8 bits, since the
    // readers compute their offsets from these fields.
    head->size = quint16(datagram.size());
    head->dataSize = quint16(h.sectorData.size());
    // Unused places get 0, so sectorData() can add up all of them without a frame count.
    for (int f = 0; f < kMostFramesSent; ++f)
        head->frameSize[f] = quint8(f < h.frameCount ? h.frames[size_t(f)].size : 0);
    head->fate = h.fate;
    head->ok = h.ok;
    // A null and an empty text both have 0 units; this flag lets text() return the right one.
    head->textNull = h.line.isNull();
    head->from = h.from;
    head->effects = h.effects;
    char *end = p + length;
    p = put(p + sizeof(RecordHead), h.line.constData(), textBytes);
    p = put(p, datagram.constData(), datagram.size());
    for (int f = 0; f < h.frameCount; ++f)
        p = put(p, h.frames[size_t(f)].bytes.data(), h.frames[size_t(f)].size);
    p = put(p, h.sectorData.constData(), h.sectorData.size());
    std::memset(p, 0, size_t(end - p));   // the padding: records are copied as bytes
    ++m_count;
}

void RecordBuffer::appendPlain(int code, const QString &text)
{
    const int textBytes = 2 * text.size();
    const qint64 length = padded(qint64(sizeof(RecordHead)) + textBytes);
    char *p = grow(length);
    auto *head = reinterpret_cast<RecordHead *>(p);
    // Leaves the datagram, frame and sector data sizes at 0, so those parts read back as empty.
    std::memset(head, 0, sizeof(RecordHead));
    clock_gettime(CLOCK_REALTIME, &head->at);
    head->length = quint32(length);
    head->textUnits = quint32(text.size());
    head->ok = true;
    head->textNull = text.isNull();
    head->effects = Effects();
    head->effects.add(Effect::Plain, quint16(code), text.isNull() ? 1 : 0);
    char *end = p + length;
    p = put(p + sizeof(RecordHead), text.constData(), textBytes);
    std::memset(p, 0, size_t(end - p));
    ++m_count;
}

void RecordBuffer::append(const RecordBuffer &other)
{
    if (other.m_size == 0)
        return;
    // Records hold lengths and no pointers into the buffer, so they stay valid at their new place.
    std::memcpy(grow(other.m_size), other.m_data.get(), size_t(other.m_size));
    m_count += other.m_count;
}

// Moving is built on this: after a move assignment the source holds the target's old records and
// room.
void RecordBuffer::swap(RecordBuffer &other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_count, other.m_count);
}

Effects &RecordBuffer::effectsOf(const RecordView &record)
{
    // The view is const but the bytes belong to this buffer. Effects have a fixed size, so
    // changing them moves nothing.
    return const_cast<RecordHead *>(record.head())->effects;
}

void RecordBuffer::removeUnshown()
{
    char *to = m_data.get();
    int kept = 0;
    for (char *at = m_data.get(), *end = m_data.get() + m_size; at < end;) {
        const auto *head = reinterpret_cast<const RecordHead *>(at);
        // Read before the move below, which may overwrite this head.
        const quint32 length = head->length;
        bool shown = false;
        for (const Effect &e : head->effects)
            shown = shown || e.windowEvent() >= 0;
        if (shown) {
            // With records of 200, 240 and 200 bytes and the middle one not shown, the third moves
            // from offset 440 to 200, leaving 400 bytes and a count of 2. A move may overlap its
            // source, hence memmove.
            if (to != at)
                std::memmove(to, at, length);
            to += length;
            ++kept;
        }
        at += length;
    }
    m_size = to - m_data.get();
    m_count = kept;
}

QByteArray RecordBuffer::copyOf(const RecordView &record)
{
    return QByteArray(reinterpret_cast<const char *>(record.head()), record.length());
}

RecordView RecordBuffer::viewOf(const QByteArray &copy)
{
    // The view points into the copy's bytes, so the copy must outlive it unchanged.
    return RecordView(reinterpret_cast<const RecordHead *>(copy.constData()));
}

// ------------------------------------------------------------ reading one

QByteArray RecordView::view(const char *data, int size)
{
    return size > 0 ? QByteArray::fromRawData(data, size) : QByteArray();
}

const char *RecordView::textData() const
{
    return reinterpret_cast<const char *>(m_head) + sizeof(RecordHead);
}

const char *RecordView::datagramData() const
{
    return textData() + 2 * m_head->textUnits;
}

QByteArray RecordView::frame(int index) const
{
    // Skips the datagram and the earlier frames: with frame sizes 11 and 20, frame 1 starts 11
    // bytes after the datagram. `index` must be below kMostFramesSent.
    const char *p = datagramData() + m_head->size;
    for (int f = 0; f < index; ++f)
        p += m_head->frameSize[f];
    return view(p, m_head->frameSize[index]);
}

QByteArray RecordView::sectorData() const
{
    const char *p = datagramData() + m_head->size;
    for (int f = 0; f < kMostFramesSent; ++f)
        p += m_head->frameSize[f];
    return view(p, m_head->dataSize);
}

QString RecordView::text() const
{
    if (m_head->textNull)
        return QString();
    // This copies the characters, so unlike datagram() or frame() the result may outlive the
    // record.
    return QString(reinterpret_cast<const QChar *>(textData()), int(m_head->textUnits));
}

QString RecordView::text(const Effect &e) const
{
    // Only LogText and Plain use the stored text; the other lines are made from the record's
    // bytes, its sender, the effect's number or fixed texts.
    switch (e.kind) {
    case Effect::ShowTarget:
        return from().text();
    case Effect::ShowRow:
        return row(e).text();
    case Effect::ShowDeviceNumber:
        return deviceNumberText(e.number);
    case Effect::ShowSectorData:
        return hexDump(sectorData());
    case Effect::LogReceived:
        return receiveLogLine(from().destination(), datagram());
    case Effect::LogDecoded:
        return cardReportLine(datagram());
    case Effect::LogText:
    case Effect::Plain:
        return text();
    case Effect::LogDeviceExplained:
        return Texts::deviceInfoExplained();
    case Effect::LogDeviceFlags:
        return Texts::deviceFlagsExplained();
    case Effect::LogRestart:
        return Texts::restartLine();
    case Effect::PostSent:
        return sendLogLine(from().destination(), frame(e.index));
    case Effect::None:
    // These kinds have no text and give a null string.
    case Effect::ShowRowRefused:
    case Effect::Send:
        break;
    }
    return QString();
}

DeviceRecord RecordView::row(const Effect &e) const
{
    // A row is decoded again from the datagram, with a default record if that fails; for other
    // kinds the stored text is split at its commas.
    if (e.kind == Effect::ShowRow)
        return deviceRecordOf(datagram()).value_or(DeviceRecord());
    return DeviceRecord::fromFields(text().split(QLatin1Char(',')));
}
