// What the listener makes of one datagram: it is shown; a repeat of the last
// report is acknowledged again; a new report is dispatched to its decoder and
// answered. The handler does nothing itself: it returns all of that as a
// value (handled.h), which the listener carries out, the window shows and
// rfidctl prints. A datagram in, its effects out.
#pragma once

#include "net/handled.h"

#include <QByteArray>
#include <QString>
#include <functional>

struct SharedState;

class DatagramHandler
{
public:
    explicit DatagramHandler(SharedState &state);

    // Where the automatic reply's time comes from (get_time()'s text, read
    // once a second, by default).
    void setClock(std::function<QString()> timeText) { m_timeText = std::move(timeText); }

    // What the handler may send of its own accord, and how much it decodes.
    struct Policy
    {
        bool acknowledge = true;   // the acknowledgement 69 of new card reports and of repeats
        bool autoReply = true;     // the card number and time on the display after a card read
        // Every datagram decoded, also those the window only shows (repeats,
        // datagrams too short to be reports, commands): for a printer that
        // describes each one. The window decodes what it dispatches only.
        bool decodeAll = false;
    };
    void setPolicy(const Policy &policy) { m_policy = policy; }

    // Handles one datagram from `from` into `out`, which keeps its room from
    // one datagram to the next: a card report allocates nothing.
    void handle(const QByteArray &datagram, const Peer &from, Handled &out);
    Handled handle(const QByteArray &datagram, const Peer &from)
    {
        Handled out;
        handle(datagram, from, out);
        return out;
    }

private:
    void dispatch(const QByteArray &report, Handled &h);
    void answer(const CardReport &card, Handled &h);
    void describe(const QByteArray &datagram, Handled &h);
    const QString &timeText();

    SharedState &m_state;
    Policy m_policy;
    std::function<QString()> m_timeText;
    QString m_fixedTime;   // what m_timeText gave last
    // get_time()'s text, made again when the wall-clock second changes.
    QString m_time;
    qint64 m_timeSecond = -1;
};

// The acknowledgement of a report (at least 9 bytes) to its sender, and its
// send log line once it went: as the effects of h.
void DisableSendAge(const QByteArray &data, Handled &h);
