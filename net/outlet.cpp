#include "net/outlet.h"

#include "protocol/cardreports.h"
#include "protocol/format.h"

void Outlet::emitDeviceRecord(const DeviceRecord &record)
{
    emitEvent(kEventDeviceRow, record.text());
}

void Outlet::emitDeviceNumber(quint16 deviceNo)
{
    emitEvent(kEventDeviceNumber, deviceNumberText(deviceNo));
}

void Outlet::emitReceiveLine(const Destination &from, const QByteArray &datagram)
{
    emitEvent(kEventLog, receiveLogLine(from, datagram));
}

void Outlet::emitCardLine(const QByteArray &report)
{
    emitEvent(kEventLog, cardReportLine(report));
}

void Outlet::postSendLine(const Destination &to, const QByteArray &frame)
{
    postLine(sendLogLine(to, frame));
}

bool sendAndLog(Outlet &out, const QByteArray &frame, const Destination &to)
{
    if (!out.send(frame, to))
        return false;
    out.postSendLine(to, frame);
    return true;
}

bool DisableSendAge(const QByteArray &data, const Destination &addr, Outlet &out)
{
    if (data.size() < kReportHeaderSize)
        return false;
    return sendAndLog(out, ackFrame(data), addr);
}
