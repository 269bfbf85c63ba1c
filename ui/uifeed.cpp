#include "ui/uifeed.h"

#include "net/listenerbatch.h"
#include "record/linelog.h"

#include <QMutexLocker>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

UiFeed::UiFeed(QObject *parent) : QObject(parent), m_frame(new QTimer(this))
{
    m_frame->setSingleShot(true);
    connect(m_frame, &QTimer::timeout, this, &UiFeed::drain);
    // The queue never holds more than its bound and the batch that passed
    // it (compact()): its room is taken once, here, and the listener never
    // allocates for it. The memory becomes resident only as a flood fills it.
    m_queue.reserve(kQueueRoom);
    m_spare.reserve(kQueueRoom);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        qFatal("UiFeed: no eventfd (%s)", strerror(errno));
    m_woken = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
    connect(m_woken, &QSocketNotifier::activated, this, [this] {
        std::uint64_t wakes;
        while (::read(m_wakeFd, &wakes, sizeof wakes) < 0 && errno == EINTR) {
        }
        wake();
    });
}

UiFeed::~UiFeed()
{
    delete m_woken;
    ::close(m_wakeFd);
}

void UiFeed::post(int code, const QString &text)
{
    bool wake;
    {
        QMutexLocker lock(&m_lock);
        const qint64 from = m_queue.bytes();
        m_queue.appendPlain(code, text);
        ++m_queuedItems;
        // A row given as a text is not counted against the table's room.
        wake = queued(from, false);
    }
    wakeOnce(wake);
}

void UiFeed::take(const ListenerBatch &batch)
{
    bool wake;
    {
        QMutexLocker lock(&m_lock);
        const qint64 from = m_queue.bytes();
        m_queue.append(batch.records());
        m_queuedItems += batch.shown();
        wake = queued(from, batch.rows() > 0);
    }
    wakeOnce(wake);
}

bool UiFeed::queued(qint64 from, bool rows)
{
    for (auto it = m_queue.from(from); (rows || m_lineLog) && it != m_queue.end(); ++it) {
        const RecordView record = *it;
        bool lines = false;
        for (Effect &e : m_queue.effectsOf(record)) {
            if (e.kind == Effect::ShowRow) {
                if (m_rowLimit >= 0 && m_rowsTaken + m_rowsQueued >= m_rowLimit) {
                    // Only the first row the table cannot take is kept, as
                    // a marker without its record.
                    e.kind = m_refusalQueued ? Effect::None : Effect::ShowRowRefused;
                    m_refusalQueued = true;
                    m_queuedItems -= e.kind == Effect::None;
                } else {
                    ++m_rowsQueued;
                }
            }
            lines = lines || e.isLine();
        }
        if (m_lineLog && lines)
            m_lineLog->add(record);
    }
    if (m_queue.count() >= kCompactAt || m_queue.bytes() >= kCompactAtBytes)
        compact();
    const bool wake = !m_scheduled;
    m_scheduled = true;
    return wake;
}

void UiFeed::rowsCleared()
{
    QMutexLocker lock(&m_lock);
    m_rowsTaken = 0;
}

// The window applies a batch with the same end state as applying it item by
// item: each field keeps its last text, and the log keeps the lines after it
// was last emptied. Once a batch holds 12 lines or more, which lines those
// are depends only on the count of lines modulo 11 (the log empties itself
// when it holds 11). So when the window falls this far behind the listener,
// every field event but the last of its kind and the oldest lines in whole
// elevens can go without changing what the window will show; rows and row
// markers stay. The records left with nothing to show go. This keeps the
// queue's memory bounded whatever the network sends and however slow the
// GUI thread is; it moves records within the queue and allocates nothing.
void UiFeed::compact()
{
    int lines = 0;
    const Effect *lastOf[kEventSectorData + 1] = {};
    for (const RecordView record : m_queue) {
        for (const Effect &e : record.effects()) {
            const int code = e.windowEvent();
            if (e.isLine())
                ++lines;
            else if (code >= 0 && code <= kEventSectorData)
                lastOf[code] = &e;
        }
    }
    int drop = lines >= 23 ? (lines - 12) / 11 * 11 : 0;
    m_queuedItems = 0;
    for (const RecordView record : m_queue) {
        for (Effect &e : m_queue.effectsOf(record)) {
            const int code = e.windowEvent();
            if (e.isLine()) {
                if (drop > 0) {
                    --drop;
                    e.kind = Effect::None;
                }
            } else if (code == kEventTarget || code == kEventDeviceNumber || code == kEventSectorData) {
                if (&e != lastOf[code])
                    e.kind = Effect::None;
            }
            m_queuedItems += e.windowEvent() >= 0;
        }
    }
    m_queue.removeUnshown();
}

void UiFeed::wakeOnce(bool wake)
{
    // Once for each batch the GUI thread takes. What it takes is handed over
    // under the lock, so the wake-up orders nothing but itself.
    if (!wake)
        return;
    const std::uint64_t one = 1;
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Applying a batch costs the window about the same whatever its size (the
// fields keep their last text, the log its last few lines), and most of it is
// laying out and painting the log. Under a flood, batches applied back to back
// would take as much of the CPU as the listener gets, for updates nobody can
// read; so once a batch shows that a flood is on, the next one waits for a
// frame. The listener keeps the CPU, and the window still refreshes 25 times
// a second with the same end result. A single report or a click is never
// delayed: their batches are small.
void UiFeed::wake()
{
    if (m_lastBatch >= kFloodBatch && m_sinceApplied.isValid()) {
        const qint64 left = kFloodFrameMs - m_sinceApplied.elapsed();
        if (left > 0) {
            if (!m_frame->isActive())
                m_frame->start(int(left));
            return;
        }
    }
    drain();
}

int UiFeed::pending() const
{
    QMutexLocker lock(&m_lock);
    return m_queue.count();
}

void UiFeed::drain()
{
    RecordBuffer batch;
    int items;
    {
        QMutexLocker lock(&m_lock);
        // The queue becomes the batch, and the room of the batch applied
        // before becomes the queue: neither side allocates once both have
        // grown to a flood's frame.
        batch.swap(m_queue);
        m_queue.swap(m_spare);
        items = m_queuedItems;
        m_queuedItems = 0;
        m_scheduled = false;
        m_rowsTaken += m_rowsQueued;
        m_rowsQueued = 0;
        m_refusalQueued = false;
    }
    if (batch.isEmpty()) {
        m_spare.swap(batch);
        return;
    }
    if (m_observer)
        m_observer(batch);
    if (m_apply)
        m_apply(batch);
    batch.clear();
    m_spare.swap(batch);
    m_lastBatch = items;
    m_sinceApplied.start();
}
