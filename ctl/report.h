// One datagram as rfidctl prints it: the value the listener's handler made
// of it (its record, and its frame when decoded), as typed lines for people
// or as a structured record. `rfidctl listen` and `rfidctl decode` print it
// the same way; neither reads the datagram's bytes again.
#pragma once

#include "net/handled.h"
#include "net/records.h"

#include <QJsonObject>
#include <QStringList>

struct ReportLines
{
    // The receive and send lines too: the datagrams themselves. Without
    // them, only what the datagram means.
    bool datagramLines = true;
    // A device information report's first line names the reader, which the
    // window's line does not.
    bool namesReader = false;
    // Why a datagram did not decode, when it did not.
    bool fault = false;
};

// The lines of the message log the record holds, in the window's order, and
// after them what went into the sector data field. frame: its decoding, or
// nullptr when it was not decoded.
QStringList reportLines(const RecordView &record, const DecodedFrame *frame, const ReportLines &options);

// The structured record: kind, sender, what the listener made of it, its
// lines, and the values of its frame (a device record, a card number, a
// sector reply's result and data) when it was dispatched. time: when it
// arrived (ISO 8601); empty leaves the key out.
QJsonObject reportJson(const RecordView &record, const DecodedFrame *frame, const QString &time);
