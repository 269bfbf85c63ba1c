// The single ordered road into the GUI thread for window events and pending
// log lines, from the listener and from the GUI thread itself. One queue for
// both keeps them in emission order; one wake-up per batch keeps a flood of
// reports from drowning the event loop in posted events.
#pragma once

#include "protocol/deviceinfo.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class QTimer;

class UiFeed : public QObject
{
    Q_OBJECT
public:
    struct Item
    {
        int code;       // 1..5: a window event; kPendingLine: a pending log line
        QString text;
        std::shared_ptr<const DeviceRecord> record;   // event 3 only
    };
    static constexpr int kPendingLine = 0;

    using Apply = std::function<void(const QVector<Item> &batch)>;

    explicit UiFeed(QObject *parent = nullptr);

    // Called on the GUI thread with every batch, items in posting order.
    void setApply(Apply apply) { m_apply = std::move(apply); }
    // Sees every batch just before it is applied (tests and benchmarks).
    void setObserver(Apply observer) { m_observer = std::move(observer); }

    // Thread-safe; returns at once, never waits for the GUI thread.
    void post(int code, const QString &text);
    // Window event 3, with its record.
    void postRecord(const DeviceRecord &record);

    // Items posted and not yet applied (for tests and the benchmark's lag figure).
    int pending() const;

    // A batch at least this large means a flood is on: the next one waits
    // until kFloodFrameMs after it was applied (see wake()).
    static constexpr int kFloodBatch = 32;
    static constexpr int kFloodFrameMs = 40;

public slots:
    // Applies everything queued, at once.
    void drain();

private:
    Q_INVOKABLE void wake();
    void append(Item item);

    mutable QMutex m_lock;
    QVector<Item> m_queue;
    bool m_scheduled = false;
    Apply m_apply;
    Apply m_observer;
    QTimer *m_frame = nullptr;
    QElapsedTimer m_sinceApplied;
    int m_lastBatch = 0;
};
