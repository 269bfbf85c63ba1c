// The effects of handling one datagram, in order, as one small type each:
// a field or row shown, a frame sent to the sender, a line logged, a pending
// line posted. The handler's value holds them (handled.h), and so does the
// record the window keeps (records.h).
#pragma once

#include "net/udpendpoint.h"
#include "net/windowevents.h"

#include <QtGlobal>
#include <array>

// What became of a datagram: only shown (too short to be a report), a
// repeat of the last report dispatched (acknowledged again), or a new report
// dispatched to its decoder.
enum class DatagramFate : quint8 { Shown, Repeat, Dispatched };

// Frames one datagram sends at most: the acknowledgement and the automatic reply.
constexpr int kMostFramesSent = 2;

struct Effect
{
    enum Kind : quint8 {
        None,                // nothing (the window's queue took it back)
        ShowTarget,          // event 1: the sender into the target field
        ShowRow,             // event 3: the device record of the report, a new row
        ShowRowRefused,      // event 3 without a record: the window's table had no room
        ShowDeviceNumber,    // event 4: `number`, five digits, into the device number field
        ShowSectorData,      // event 5: the hex dump of the sector data
        LogReceived,         // event 2: "FromIP：…", the datagram as received
        LogDecoded,          // event 2: the decoded line of a card report
        LogText,             // event 2: a line written out whole (a sector report's)
        LogDeviceExplained,  // event 2: the first line explaining a device information report
        LogDeviceFlags,      // event 2: the second, its parameter flags
        LogRestart,          // event 2: the restart line; the handling of the datagram failed
        Send,                // frame `index` to the sender
        PostSent,            // a pending line: the send log line of frame `index`
        Plain,               // a window event `number` (or a pending line, 0) given as its text
    };

    Kind kind = None;
    quint8 index = 0;     // Send, PostSent: which frame; Plain: 1 when its text is null
    quint16 number = 0;   // ShowDeviceNumber: the device number; Plain: the event code

    // The window event it is (1 to 5, kPendingLine), or -1 for none (a send).
    int windowEvent() const
    {
        // By kind, in the order of Kind; a Plain effect carries its own.
        static constexpr signed char kEvents[] = {-1, kEventTarget, kEventDeviceRow, kEventDeviceRow,
                                                   kEventDeviceNumber, kEventSectorData, kEventLog, kEventLog,
                                                   kEventLog, kEventLog, kEventLog, kEventLog, -1, kPendingLine};
        static_assert(sizeof kEvents == Plain, "an event for every kind but Plain");
        return kind == Plain ? number : kEvents[kind];
    }
    // A line of the message log: event 2, or a pending line.
    bool isLine() const
    {
        const int code = windowEvent();
        return code == kEventLog || code == kPendingLine;
    }
};

// A datagram's effects, in order; a fixed room, so that making them
// allocates nothing.
class Effects
{
public:
    static constexpr int kMost = 10;

    void clear() { m_count = 0; }
    void add(Effect::Kind kind, quint16 number = 0, quint8 index = 0)
    {
        // No datagram has more effects than the room (a card read has eight);
        // the restart line always finds room, since it ends a datagram.
        Q_ASSERT(m_count < kMost);
        if (m_count < kMost)
            m_items[m_count++] = Effect{kind, index, number};
    }
    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    const Effect &at(int i) const { return m_items[i]; }
    Effect &operator[](int i) { return m_items[i]; }
    const Effect *begin() const { return m_items.data(); }
    const Effect *end() const { return m_items.data() + m_count; }
    Effect *begin() { return m_items.data(); }
    Effect *end() { return m_items.data() + m_count; }

    // Handling failed at effect i: it and everything after it are taken
    // back, and the restart line follows. The one place the restart line is
    // written.
    void failAt(int i);

private:
    quint8 m_count = 0;
    std::array<Effect, kMost> m_items{};
};

