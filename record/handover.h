// A bounded queue from threads that must never wait (the listener, the GUI
// thread) to one writer thread that drains it every period. A producer takes
// a lock for a push and nothing else: it never sleeps, never makes a system
// call but for the rare wake-up of a writer that is falling behind, and when
// the queue is full its record is dropped and counted, so the queue never
// grows without bound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// For a writer thread: by default the lowest priority there is, so that it
// takes only CPU time the program's own threads leave. When the CPU is short
// (a flood), the writer falls behind and its queue drops records, counted,
// rather than the listener losing datagrams; otherwise it keeps up easily.
inline void lowerThisThreadsPriority(int niceness = 19)
{
    (void)setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), niceness);   // best effort
}

template<typename Record>
class HandOver
{
public:
    // At most maxRecords records and maxBytes bytes (as the pushes count them) wait at once.
    // Room for a full queue is taken once, here and in the writer's first
    // take(): a push never reallocates.
    HandOver(std::size_t maxRecords, std::size_t maxBytes) : m_maxRecords(maxRecords), m_maxBytes(maxBytes)
    {
        m_queue.reserve(maxRecords);
    }

    // False (and the record dropped and counted) when the queue is full or closed.
    bool push(Record &&record, std::size_t bytes)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_closed || m_queue.size() >= m_maxRecords || m_bytes + bytes > m_maxBytes) {
                ++m_dropped;
                return false;
            }
            m_queue.push_back(std::move(record));
            m_bytes += bytes;
            // Half full: the writer had better not sleep out its period.
            wake = !m_woken && (m_queue.size() * 2 >= m_maxRecords || m_bytes * 2 >= m_maxBytes);
            m_woken = m_woken || wake;
        }
        if (wake)
            m_ready.notify_one();
        return true;
    }

    // For the writer: waits until `period` has passed, the queue is half full
    // or close() was called, then hands over everything queued (into `out`,
    // emptied first). False once closed and empty: the writer ends.
    bool take(std::vector<Record> &out, std::chrono::milliseconds period)
    {
        out.clear();
        out.reserve(m_maxRecords);   // becomes the queue
        std::unique_lock<std::mutex> lock(m_lock);
        m_ready.wait_for(lock, period, [this] { return m_closed || m_woken; });
        out.swap(m_queue);
        m_bytes = 0;
        m_woken = false;
        return !(m_closed && out.empty());
    }

    // No push is taken after this; the writer gets what is queued, then ends.
    void close()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_closed = true;
        }
        m_ready.notify_one();
    }

    // Records dropped so far because the queue was full.
    std::uint64_t dropped() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_dropped;
    }

private:
    const std::size_t m_maxRecords;
    const std::size_t m_maxBytes;
    mutable std::mutex m_lock;
    std::condition_variable m_ready;
    std::vector<Record> m_queue;
    std::size_t m_bytes = 0;
    std::uint64_t m_dropped = 0;
    bool m_woken = false;
    bool m_closed = false;
};
