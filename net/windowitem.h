// What travels from the listener and the senders to whoever shows it: a
// window event (code 1 to 5) or a pending log line (code 0), in order.
//
// Its text is made when it is first asked for, not when the listener
// produces it. Under a flood the window shows only the last text of each
// field and the last few lines of the log, so most of these texts are never
// made at all, and the listener spends its time on the readers instead.
#pragma once

#include "protocol/devicerecord.h"
#include "protocol/wire.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <memory>

class WindowItem
{
public:
    static constexpr int kPendingLine = 0;

    WindowItem() = default;
    WindowItem(int code, const QString &text) : code(code), m_text(text) {}

    // "FromIP：…" of a datagram received.
    static WindowItem receiveLine(const Destination &from, const QByteArray &datagram);
    // "SendTo： …" of a frame sent, as a pending log line.
    static WindowItem sendLine(const Destination &to, const QByteArray &frame);
    // The decoded line of a card report.
    static WindowItem cardLine(const QByteArray &report);
    // Window event 4 with a device number's five digits.
    static WindowItem deviceNumber(quint16 deviceNo);
    // Window event 3.
    static WindowItem deviceRow(const DeviceRecord &record);

    int code = kPendingLine;
    // Window event 3 only: the record of the new row, or none for a row that
    // the window's queue refused because the table is full.
    std::shared_ptr<const DeviceRecord> record;

    // The line, the field's text, or the device row's fields.
    QString text() const;
    // The datagram of a receive line; nullptr for any other item.
    const QByteArray *received() const { return m_form == ReceiveLine ? &m_bytes : nullptr; }
    // The length of the text, without making it: for bounding a queue.
    int approximateSize() const { return m_form == Plain ? m_text.size() : 48 + 3 * m_bytes.size(); }

private:
    enum Form : quint8 { Plain, ReceiveLine, SendLine, CardLine, DeviceNumber };

    Form m_form = Plain;
    QString m_text;          // Plain
    QByteArray m_bytes;      // the datagram, frame or report
    Destination m_at;        // its sender or destination
    quint16 m_number = 0;    // DeviceNumber
};

// Moved in memory as a whole when a queue grows (its members hold only
// pointers to shared data), instead of being copied item by item.
Q_DECLARE_TYPEINFO(WindowItem, Q_MOVABLE_TYPE);

// Takes a listener's items, the whole of one datagram's at once and in
// order; it must only queue them and return.
class EventSink
{
public:
    virtual ~EventSink() = default;
    // Moves the items out; `items` is left empty.
    virtual void take(QVector<WindowItem> &items) = 0;
};
