#include "ui/uifeed.h"

#include "net/outlet.h"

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
    append({code, text, nullptr});
}

void UiFeed::postRecord(const DeviceRecord &record)
{
    append({kEventDeviceRow, QString(), std::make_shared<const DeviceRecord>(record)});
}

void UiFeed::append(Item item)
{
    bool wake;
    {
        QMutexLocker lock(&m_lock);
        m_queue.append(std::move(item));
        wake = !m_scheduled;
        m_scheduled = true;
    }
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
        m_scheduled = false;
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
