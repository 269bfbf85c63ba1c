// The single ordered road into the GUI thread for window events and pending
// log lines, from the listener and from the GUI thread itself. One queue for
// both keeps them in emission order; one wake-up per batch keeps a flood of
// reports from drowning the event loop in posted events.
//
// The queue holds records (net/records.h): the listener's are copied in a
// batch at a time, in one copy, and a line's text is made only if the window
// shows it.
#pragma once

#include "net/batchsink.h"
#include "net/records.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <functional>

class LineLog;
class QSocketNotifier;
class QTimer;

class UiFeed : public QObject, public BatchSink
{
    Q_OBJECT
public:
    static constexpr int kPendingLine = ::kPendingLine;

    using Apply = std::function<void(const RecordBuffer &batch)>;

    explicit UiFeed(QObject *parent = nullptr);
    ~UiFeed() override;

    // Called on the GUI thread with every batch, records in posting order.
    void setApply(Apply apply) { m_apply = std::move(apply); }
    // Sees every batch just before it is applied (tests and benchmarks).
    void setObserver(Apply observer) { m_observer = std::move(observer); }

    // A window event or pending line given as its text. Thread-safe;
    // returns at once, never waits for the GUI thread.
    void post(int code, const QString &text);
    // A listener's batch, all of it at once. Once the window's table and the
    // queue hold the row limit, a row is not kept: one marker a batch
    // (Effect::ShowRowRefused) says that a row was refused.
    void take(const ListenerBatch &batch) override;
    void setRowLimit(int rows) { QMutexLocker lock(&m_lock); m_rowLimit = rows; }
    // The window emptied its table: rows count from the ones still queued.
    void rowsCleared();
    // Where every line goes as it is queued, before the window's own
    // folding of a flood: the full log.
    void setLineLog(LineLog *log) { QMutexLocker lock(&m_lock); m_lineLog = log; }

    // Records posted and not yet applied (for tests and the benchmark's lag figure).
    int pending() const;

    // A batch of at least this many window events and lines means a flood
    // is on: the next one waits until kFloodFrameMs after it was applied
    // (see wake()).
    static constexpr int kFloodBatch = 32;
    static constexpr int kFloodFrameMs = 40;
    // A queue of this many records, or of this many bytes, is compacted (see
    // compact()); a frame of a flood that the window keeps up with is
    // smaller than this.
    static constexpr int kCompactAt = 1 << 14;
    static constexpr qint64 kCompactAtBytes = 8 << 20;
    // What the queue can hold at most: its bound, and a batch of the
    // largest records (sector data) past it.
    static constexpr qint64 kQueueRoom = kCompactAtBytes + (1 << 20);

public slots:
    // Applies everything queued, at once.
    void drain();

private:
    void wake();
    // Under the lock, for the records from byte `from` of the queue on:
    // their rows (when they have any) against the limit, their lines into
    // the full log. True when the GUI thread is to be woken.
    bool queued(qint64 from, bool rows);
    void wakeOnce(bool wake);

    void compact();

    mutable QMutex m_lock;
    RecordBuffer m_queue;   // filled under the lock
    RecordBuffer m_spare;   // the GUI thread's: the room of the batch applied last, for the next queue
    LineLog *m_lineLog = nullptr;
    int m_rowLimit = -1;        // none
    int m_rowsTaken = 0;        // rows handed to the window since it last emptied its table
    int m_rowsQueued = 0;
    bool m_refusalQueued = false;
    int m_queuedItems = 0;      // window events and lines in m_queue
    bool m_scheduled = false;
    Apply m_apply;
    Apply m_observer;
    QTimer *m_frame = nullptr;
    // Wakes the GUI thread from any thread: a write to an eventfd the GUI
    // thread's event loop watches. Unlike a posted event, it allocates nothing.
    int m_wakeFd = -1;
    QSocketNotifier *m_woken = nullptr;
    QElapsedTimer m_sinceApplied;
    int m_lastBatch = 0;
};
