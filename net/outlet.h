// What the listener and the command builders do to the world, behind one
// interface: window events for whoever shows them, datagrams for the socket,
// and pending log lines. The report handling and the builders run the same
// against the real socket and window, a console, or a recorder in the tests.
#pragma once

#include "protocol/devicerecord.h"
#include "protocol/wire.h"

#include <QString>

// Window event codes: what the listener asks the window to show.
enum WindowEvent {
    kEventTarget = 1,       // sender "address:port" into the target field
    kEventLog = 2,          // a line for the message log
    kEventDeviceRow = 3,    // a device record: a new row of the device table
    kEventDeviceNumber = 4, // five digits into the device number field
    kEventSectorData = 5,   // a hex dump into the sector data field
};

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

    // Events and lines in the form the listener has them; by default their
    // texts are made at once and go through the three calls above. An outlet
    // that queues them for later may keep the parts and make the texts when
    // they are shown.
    // Window event 3 with its record (by default as the record's joined text).
    virtual void emitDeviceRecord(const DeviceRecord &record);
    // Window event 4 with the device number's five digits.
    virtual void emitDeviceNumber(quint16 deviceNo);
    // The receive log line of a datagram (window event 2).
    virtual void emitReceiveLine(const Destination &from, const QByteArray &datagram);
    // The decoded line of a card report (window event 2).
    virtual void emitCardLine(const QByteArray &report);
    // The send log line of a frame that was sent (a pending log line).
    virtual void postSendLine(const Destination &to, const QByteArray &frame);
};

// The send path: send, and only after a successful send post its log line.
bool sendAndLog(Outlet &out, const QByteArray &frame, const Destination &to);

// The acknowledgement 69 to the sender of a report, then its send log line.
bool DisableSendAge(const QByteArray &data, const Destination &addr, Outlet &out);
