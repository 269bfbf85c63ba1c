#include "net/effects.h"

int Effect::windowEvent() const
{
    switch (kind) {
    case ShowTarget: return kEventTarget;
    case ShowRow:
    case ShowRowRefused: return kEventDeviceRow;
    case ShowDeviceNumber: return kEventDeviceNumber;
    case ShowSectorData: return kEventSectorData;
    case LogReceived:
    case LogDecoded:
    case LogText:
    case LogDeviceExplained:
    case LogDeviceFlags:
    case LogRestart: return kEventLog;
    case PostSent: return kPendingLine;
    case Plain: return number;
    case None:
    case Send: break;
    }
    return -1;
}

void Effects::add(Effect::Kind kind, quint16 number, quint8 index)
{
    // No datagram has more effects than the room (a card read has eight);
    // the restart line always finds room, since it ends a datagram.
    Q_ASSERT(m_count < kMost);
    if (m_count < kMost)
        m_items[m_count++] = Effect{kind, index, number};
}

void Effects::failAt(int i)
{
    m_count = quint8(qBound(0, i, int(m_count)));
    add(Effect::LogRestart);
}
