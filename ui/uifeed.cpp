#include "ui/uifeed.h"

#include <QMetaObject>
#include <QMutexLocker>

UiFeed::UiFeed(QObject *parent) : QObject(parent) {}

void UiFeed::post(int code, const QString &text)
{
    bool wake;
    {
        QMutexLocker lock(&m_lock);
        m_queue.append({code, text});
        wake = !m_scheduled;
        m_scheduled = true;
    }
    if (wake)
        QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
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
}
