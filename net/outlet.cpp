#include "net/outlet.h"

#include "protocol/frames.h"

bool sendAndLog(Outlet &out, const QByteArray &frame, const Destination &to)
{
    if (!out.send(frame, to))
        return false;
    out.postLine(sendLogLine(to, frame));
    return true;
}

bool DisableSendAge(const QByteArray &data, const Destination &addr, Outlet &out)
{
    if (data.size() < kReportHeaderSize)
        return false;
    return sendAndLog(out, ackFrame(data), addr);
}
