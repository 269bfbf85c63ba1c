// The network parameters command F9, built from one row of the device table.
#pragma once

#include "protocol/deviceinfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct NetParamsResult
{
    QByteArray frame;   // 42 bytes, empty when a field was refused
    QString error;      // the first bad field's message, empty on success
};

// row: the device table row as the operator left it (edits included).
// Field by field in frame order; the first bad field's message, nothing else. The
// numbers of the cells (IPv4 parts, device number, port) are ASCII digits
// only: no sign, no white space, not empty; leading zeros allowed. A MAC needs
// at least six '-' parts, a factory serial at least four.
NetParamsResult netParamsFrame(const DeviceRecord &row);

// The flags byte packed from the eight characters of the Search column:
// characters 0..4 to bits 7..3, 5 to bit 0, 6 to bit 2, 7 to bit 1. A
// character other than '1', or a missing one, gives a 0 bit.
quint8 packFlags(const QString &search);
