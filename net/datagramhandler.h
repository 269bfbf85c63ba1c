// What the listener does with one datagram: show it, acknowledge a repeat of
// the last report, dispatch a new report to its handler, and write the restart
// line when its handling fails. No socket and no window: everything leaves
// through the Outlet.
#pragma once

#include "protocol/wire.h"

#include <QByteArray>
#include <functional>

struct SharedState;
class Outlet;

class DatagramHandler
{
public:
    DatagramHandler(SharedState &state, Outlet &out);

    // Where the automatic reply's time comes from (get_time() by default).
    void setClock(std::function<QString()> timeText) { m_timeText = std::move(timeText); }

    // What the handler may send of its own accord. The window keeps both on;
    // a passive watcher turns them off.
    struct Policy
    {
        bool acknowledge = true;   // the acknowledgement 69 of new card reports and of repeats
        bool autoReply = true;     // the card number and time on the display after a card read
    };
    void setPolicy(const Policy &policy) { m_policy = policy; }

    // What became of a datagram: only shown (too short to be a report), a
    // repeat of the last report (acknowledged again), or a new report
    // dispatched to its decoder; `ok` is false when its handling failed.
    enum class Fate { Shown, Repeat, Dispatched };
    struct Outcome
    {
        Fate fate = Fate::Shown;
        bool ok = true;
    };

    Outcome handle(const QByteArray &datagram, const Destination &from);

private:
    bool dispatch(const QByteArray &report, const Destination &from);

    SharedState &m_state;
    Outlet &m_out;
    std::function<QString()> m_timeText;
    Policy m_policy;
    Destination m_lastFrom;
    QString m_lastFromText;
};
