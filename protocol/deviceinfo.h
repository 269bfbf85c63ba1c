// Device information report F2 and address report F3.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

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

// Nothing when the report is shorter than 39 bytes.
std::optional<DeviceRecord> decodeDeviceInfo(const QByteArray &report);

// The reader's address of an address report; nothing under 5 bytes.
std::optional<QString> decodeAddressReport(const QByteArray &report);
