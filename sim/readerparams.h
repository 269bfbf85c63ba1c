// What a simulated reader is configured with: the very fields of the device
// information report it sends, and what they mean for its behaviour.
#pragma once

#include "protocol/discovery.h"
#include "protocol/wire.h"

#include <QJsonObject>

#include <optional>

// What may be given of the readers' identities on the command line; the
// rest comes from where each reader listens.
struct IdentityChoice
{
    std::optional<quint16> firstDevice;        // counts up from the first reader
    std::optional<quint32> firstSerial;        // the factory serial, counts up too
    std::optional<QByteArray> hardwareSerial;  // the same for every reader
};

struct ReaderParams : DeviceInfoReport
{
    ReaderParams()
    {
        port = kReaderPort;
        gatewayMac = QByteArray(6, '\0');
        serverMac = QByteArray(6, '\0');
        factorySerial = QByteArray(4, '\0');
    }

    // Who the `index`th simulated reader listening at `at` is: its address,
    // port, device number (the address's last byte unless given) and
    // serials (from the address and port unless given). The simulator and
    // the load generator both name their readers so, and a program that
    // meets one reader in both sees one device.
    void identify(const Destination &at, int index, const IdentityChoice &given = {});

    Destination endpoint() const { return {address.text(), port}; }

    // The meanings of flag byte 34 (flagsHigh).
    bool reportsCardLeave() const { return flagsHigh & 0x04; }
    bool beepsOnCard() const { return flagsHigh & 0x01; }
    // How often a card left on the reader is reported again; 0: never.
    int reReportIntervalMs() const;

    QByteArray deviceInfoReport() const { return encode(static_cast<const DeviceInfoReport &>(*this)); }
    // What a network parameters command sets (all but the address and port,
    // which the reader takes only when it can have them).
    void take(const NetParamsCommand &command);
    QJsonObject toJson() const;
};

QString macText(const QByteArray &mac);   // "AA-BB-..."
