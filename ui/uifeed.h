// The single ordered road into the GUI thread for window events and pending
// log lines, from the listener and from the GUI thread itself. One queue for
// both keeps them in emission order; one wake-up per batch keeps a flood of
// reports from drowning the event loop in posted events.
#pragma once

#include "net/windowitem.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class LineLog;
class QTimer;

class UiFeed : public QObject, public EventSink
{
    Q_OBJECT
public:
    using Item = WindowItem;
    static constexpr int kPendingLine = WindowItem::kPendingLine;

    using Apply = std::function<void(const QVector<Item> &batch)>;

    explicit UiFeed(QObject *parent = nullptr);

    // Called on the GUI thread with every batch, items in posting order.
    void setApply(Apply apply) { m_apply = std::move(apply); }
    // Sees every batch just before it is applied (tests and benchmarks).
    void setObserver(Apply observer) { m_observer = std::move(observer); }

    // Thread-safe; returns at once, never waits for the GUI thread.
    void post(int code, const QString &text);
    // A listener's items, all of one datagram. Once the window's table and
    // the queue hold the row limit, a record is not kept: one marker item
    // (code 3 without a record) a batch says that a row was refused.
    void take(QVector<WindowItem> &items) override;
    void setRowLimit(int rows) { QMutexLocker lock(&m_lock); m_rowLimit = rows; }
    // The window emptied its table: rows count from the ones still queued.
    void rowsCleared();
    // Where every line goes as it is queued, before the window's own
    // folding of a flood: the full log.
    void setLineLog(LineLog *log) { QMutexLocker lock(&m_lock); m_lineLog = log; }

    // Items posted and not yet applied (for tests and the benchmark's lag figure).
    int pending() const;

    // A batch at least this large means a flood is on: the next one waits
    // until kFloodFrameMs after it was applied (see wake()).
    static constexpr int kFloodBatch = 32;
    static constexpr int kFloodFrameMs = 40;
    // A queue this long, or holding this many characters of text, is
    // compacted (see compact()); a batch of a flood that the window keeps up
    // with is smaller than this.
    static constexpr int kCompactAt = 1 << 14;
    static constexpr qint64 kCompactAtChars = 8 << 20;

public slots:
    // Applies everything queued, at once.
    void drain();

private:
    Q_INVOKABLE void wake();
    // Under the lock: true when the GUI thread is to be woken.
    bool queue(Item item);
    void wakeOnce(bool wake);

    void compact();

    mutable QMutex m_lock;
    QVector<Item> m_queue;
    qint64 m_queuedChars = 0;
    LineLog *m_lineLog = nullptr;
    int m_rowLimit = -1;        // none
    int m_rowsTaken = 0;        // rows handed to the window since it last emptied its table
    int m_rowsQueued = 0;
    bool m_refusalQueued = false;
    bool m_scheduled = false;
    Apply m_apply;
    Apply m_observer;
    QTimer *m_frame = nullptr;
    QElapsedTimer m_sinceApplied;
    int m_lastBatch = 0;
};
