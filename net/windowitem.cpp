/*
 * Builds the items that carry events to the window and turns them into text only on request. The
 * factories store raw values, and text() later picks the formatter by the item's record or form.
 */
#include "net/windowitem.h"

#include "net/outlet.h"
#include "protocol/cardreports.h"
#include "protocol/format.h"

WindowItem WindowItem::receiveLine(const Destination &from, const QByteArray &datagram)
{
    WindowItem item(kEventLog, QString());
    item.m_form = ReceiveLine;
    item.m_at = from;
    item.m_bytes = datagram;
    return item;
}

WindowItem WindowItem::sendLine(const Destination &to, const QByteArray &frame)
{
    WindowItem item(kPendingLine, QString());
    item.m_form = SendLine;
    item.m_at = to;
    item.m_bytes = frame;
    return item;
}

WindowItem WindowItem::cardLine(const QByteArray &report)
{
    WindowItem item(kEventLog, QString());
    item.m_form = CardLine;
    item.m_bytes = report;
    return item;
}

WindowItem WindowItem::deviceNumber(quint16 deviceNo)
{
    WindowItem item(kEventDeviceNumber, QString());
    item.m_form = DeviceNumber;
    item.m_number = deviceNo;
    return item;
}

WindowItem WindowItem::deviceRow(const DeviceRecord &record)
{
    WindowItem item(kEventDeviceRow, QString());
    // Copied once into shared const storage, so copies of the item share one record that later
    // changes by the caller cannot reach.
    item.record = std::make_shared<const DeviceRecord>(record);
    return item;
}

QString WindowItem::text() const
{
    // Tested first because a device row keeps the form Plain with an empty m_text, which would
    // give an empty string.
    if (record)
        return record->text();
    switch (m_form) {
    case Plain: return m_text;
    case ReceiveLine: return receiveLogLine(m_at, m_bytes);
    case SendLine: return sendLogLine(m_at, m_bytes);
    case CardLine: return cardReportLine(m_bytes);
    case DeviceNumber: return deviceNumberText(m_number);
    }
    return QString();
}
