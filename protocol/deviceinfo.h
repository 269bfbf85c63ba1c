// Device information report F2 and address report F3.
#pragma once

#include "commands/wire.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class Outlet;

// The 14 fields of one row of the device table, in column order.
struct DeviceRecord
{
    QString DevNo, DEvIp, DevMask, DevPort, DevGetway, GetwayMac, ServeIp, ServerMac,
        Search, Beep, FactorySerial, DevMac, SerialNum, HCMac;

    QStringList fields() const;
    QString text() const { return fields().join(QLatin1Char(',')); }
};

// Nothing when the report is shorter than 39 bytes.
std::optional<DeviceRecord> decodeDeviceInfo(const QByteArray &report);

// Listener entry points; false when the report was too short (failure rule).
bool handleDeviceInfo(const QByteArray &report, Outlet &out);
bool handleAddressReport(const QByteArray &report);
