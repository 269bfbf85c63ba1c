// The send path of the commands the window and rfidctl send: a datagram for
// the socket, then its pending log line. The window's command builders write
// through it to the window's socket (rfidctl calls the protocol's builders).
#pragma once

#include "protocol/wire.h"

#include <QString>

class Outlet
{
public:
    virtual ~Outlet() = default;
    // One datagram; false when the socket layer refused it.
    virtual bool send(const QByteArray &frame, const Destination &to) = 0;
    // A pending log line (a command's send log line).
    virtual void postLine(const QString &line) = 0;
};

// The send path: send, and only after a successful send post its log line.
bool sendAndLog(Outlet &out, const QByteArray &frame, const Destination &to);
