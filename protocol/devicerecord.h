// The window's forms of the discovery kinds: a device information report F2
// as the 14 texts of a row of the device table, and the network parameters
// command F9 built from such a row as the operator left it. The values and
// their bytes are in discovery.h.
#pragma once

#include "protocol/discovery.h"

#include <QString>
#include <QStringList>

// The 14 fields of one row of the device table, in column order.
struct DeviceRecord
{
    static constexpr int kFieldCount = 14;

    QString DevNo, DEvIp, DevMask, DevPort, DevGetway, GetwayMac, ServeIp, ServerMac,
        Search, Beep, FactorySerial, DevMac, SerialNum, HCMac;

    // In column order; fromFields() takes the first 14 and leaves missing ones empty.
    QStringList fields() const;
    static DeviceRecord fromFields(const QStringList &fields);
    // The fields joined by ',' (no field holds one).
    QString text() const { return fields().join(QLatin1Char(',')); }
};

DeviceRecord deviceRecord(const DeviceInfoReport &report);
// The row of a datagram: nothing when it is no whole device information report.
std::optional<DeviceRecord> deviceRecordOf(const QByteArray &report);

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
