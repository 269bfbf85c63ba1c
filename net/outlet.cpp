/*
 * Sends a frame, then posts a log line made from it.
 */
#include "net/outlet.h"

bool sendAndLog(Outlet &out, const QByteArray &frame, const Destination &to)
{
    if (!out.send(frame, to))
        return false;
    out.postLine(sendLogLine(to, frame));
    return true;
}
