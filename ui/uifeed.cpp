#include "ui/uifeed.h"

#include "net/outlet.h"
#include "record/linelog.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>

UiFeed::UiFeed(QObject *parent) : QObject(parent), m_frame(new QTimer(this))
{
    m_frame->setSingleShot(true);
    connect(m_frame, &QTimer::timeout, this, &UiFeed::drain);
}

void UiFeed::post(int code, const QString &text)
{
    bool wake;
    {
        QMutexLocker lock(&m_lock);
        wake = queue(Item(code, text));
    }
    wakeOnce(wake);
}

void UiFeed::take(QVector<WindowItem> &items)
{
    bool wake = false;
    {
        QMutexLocker lock(&m_lock);
        // Grown geometrically here, not by each append of a flood's batches.
        const int needed = m_queue.size() + items.size();
        if (m_queue.capacity() < needed)
            m_queue.reserve(qMax(needed, 2 * m_queue.capacity()));
        for (WindowItem &item : items)
            wake = queue(std::move(item)) || wake;
    }
    items.clear();
    wakeOnce(wake);
}

bool UiFeed::queue(Item item)
{
    if (item.code == kEventDeviceRow && item.record) {
        if (m_rowLimit >= 0 && m_rowsTaken + m_rowsQueued >= m_rowLimit) {
            if (m_refusalQueued)
                return false;
            m_refusalQueued = true;
            item.record.reset();   // the marker
        } else {
            ++m_rowsQueued;
        }
    }
    if (m_lineLog && (item.code == kEventLog || item.code == kPendingLine))
        m_lineLog->add(item);
    m_queuedChars += item.approximateSize();
    m_queue.append(std::move(item));
    if (m_queue.size() >= kCompactAt || m_queuedChars >= kCompactAtChars)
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
// markers stay. This keeps the queue's memory bounded whatever the network
// sends and however slow the GUI thread is.
void UiFeed::compact()
{
    auto isLine = [](const Item &item) { return item.code == kEventLog || item.code == kPendingLine; };
    int lines = 0;
    int lastOf[kEventSectorData + 1] = {-1, -1, -1, -1, -1, -1};
    for (int i = 0; i < m_queue.size(); ++i) {
        const Item &item = m_queue.at(i);
        if (isLine(item))
            ++lines;
        else if (item.code >= 0 && item.code <= kEventSectorData)
            lastOf[item.code] = i;
    }
    int drop = lines >= 23 ? (lines - 12) / 11 * 11 : 0;
    QVector<Item> kept;
    kept.reserve(m_queue.size() - drop);
    for (int i = 0; i < m_queue.size(); ++i) {
        Item &item = m_queue[i];
        if (isLine(item)) {
            if (drop > 0) {
                --drop;
                continue;
            }
        } else if (item.code == kEventTarget || item.code == kEventDeviceNumber || item.code == kEventSectorData) {
            if (i != lastOf[item.code])
                continue;
        }
        kept.append(std::move(item));
    }
    m_queue.swap(kept);
    m_queuedChars = 0;
    for (const Item &item : m_queue)
        m_queuedChars += item.approximateSize();
}

void UiFeed::wakeOnce(bool wake)
{
    // Invoked by name, so that the queued call is made and read inside QtCore
    // alone: a functor would be created here, on the posting thread, and read
    // on the GUI thread, ordered only by the lock of Qt's event queue, which
    // the thread sanitizer cannot see in an uninstrumented QtCore.
    if (wake)
        QMetaObject::invokeMethod(this, "wake", Qt::QueuedConnection);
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
    return m_queue.size();
}

void UiFeed::drain()
{
    QVector<Item> batch;
    {
        QMutexLocker lock(&m_lock);
        batch.swap(m_queue);
        // Room for a batch like this one, so that a flood's queue does not
        // grow by reallocation on the listener's side of the lock.
        m_queue.reserve(qMin(batch.size(), kCompactAt));
        m_scheduled = false;
        m_queuedChars = 0;
        m_rowsTaken += m_rowsQueued;
        m_rowsQueued = 0;
        m_refusalQueued = false;
    }
    if (batch.isEmpty())
        return;
    if (m_observer)
        m_observer(batch);
    if (m_apply)
        m_apply(batch);
    m_lastBatch = batch.size();
    m_sinceApplied.start();
}
