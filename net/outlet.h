// What the listener does to the world, behind one interface, so the report
// handling runs the same against the real socket and window or a recorder.
#pragma once

#include "commands/wire.h"

#include <QString>

class Outlet
{
public:
    virtual ~Outlet() = default;
    // A window event (code 1..5) for the GUI thread.
    virtual void emitEvent(int code, const QString &text) = 0;
    // One datagram; false when the socket layer refused it.
    virtual bool send(const QByteArray &frame, const Destination &to) = 0;
    // A pending log line (a send log line of the listener thread).
    virtual void postLine(const QString &line) = 0;
};

// The send path: send, and only after a successful send post its log line.
inline bool sendAndLog(Outlet &out, const QByteArray &frame, const Destination &to)
{
    if (!out.send(frame, to))
        return false;
    out.postLine(sendLogLine(to, frame));
    return true;
}

// Window event codes.
enum WindowEvent {
    kEventTarget = 1,       // sender "address:port" into the target field
    kEventLog = 2,          // a line for the message log
    kEventDeviceRow = 3,    // a device record, 14 fields joined by ','
    kEventDeviceNumber = 4, // five digits into the device number field
    kEventSectorData = 5,   // a hex dump into the sector data field
};

// The acknowledgement 69 to the sender of a report, then its send log line.
bool DisableSendAge(const QByteArray &data, const Destination &addr, Outlet &out);
