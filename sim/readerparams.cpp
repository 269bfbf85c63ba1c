#include "sim/readerparams.h"

#include "protocol/format.h"

QString macText(const QByteArray &mac)
{
    return hexJoined(mac, '-');
}

int ReaderParams::reReportIntervalMs() const
{
    if (flagsHigh & 0x08)
        return 1000;
    if (flagsHigh & 0x10)
        return 2000;
    if (flagsHigh & 0x20)
        return 10000;
    return 0;
}

void ReaderParams::take(const NetParamsCommand &c)
{
    mask = c.mask;
    server = c.server;
    serverMac = c.serverMac;
    gateway = c.gateway;
    gatewayMac = c.gatewayMac;
    deviceNo = c.deviceNo;
    unpackFlags(c.flags, &flagsLow, &flagsHigh);
}

QJsonObject ReaderParams::toJson() const
{
    return QJsonObject{
        {QStringLiteral("address"), address.text()},
        {QStringLiteral("mask"), mask.text()},
        {QStringLiteral("port"), int(port)},
        {QStringLiteral("device_no"), int(deviceNo)},
        {QStringLiteral("gateway"), gateway.text()},
        {QStringLiteral("gateway_mac"), macText(gatewayMac)},
        {QStringLiteral("server"), server.text()},
        {QStringLiteral("server_mac"), macText(serverMac)},
        {QStringLiteral("flags33"), hex2(flagsLow)},
        {QStringLiteral("flags34"), hex2(flagsHigh)},
        {QStringLiteral("factory_serial"), macText(factorySerial)},
        {QStringLiteral("hardware_serial"), hexString(hardwareSerial)},
    };
}
