/*
 * Settles who a simulated reader is, applies network settings sent to it and renders the result as
 * JSON. The identity from identify is a starting point: take overwrites the device number along
 * with the network fields, and fills the flag bytes that reReportIntervalMs then interprets.
 */
#include "sim/readerparams.h"

#include "protocol/format.h"

QString macText(const QByteArray &mac)
{
    return hexJoined(mac, '-');
}

void ReaderParams::identify(const Destination &at, int index, const IdentityChoice &given)
{
    // An address that does not parse falls back to a default Ipv4 instead of failing, and the
    // values derived below then come from that default.
    const Ipv4 ip = Ipv4::parse(at.address).value_or(Ipv4());
    address = ip;
    port = quint16(at.port);
    deviceNo = given.firstDevice ? quint16(*given.firstDevice + index) : ip.b[3];
    if (given.firstSerial) {
        const quint32 s = *given.firstSerial + quint32(index);
        // The padding keeps the serial at four bytes: a first serial of 0x1A with index 1 gives
        // "1b", then "0000001b", then bytes 00 00 00 1B.
        factorySerial = QByteArray::fromHex(QByteArray::number(s, 16).rightJustified(8, '0'));
    } else {
        factorySerial = QByteArray::fromHex("20") + QByteArray(1, char(ip.b[2])) + QByteArray(1, char(ip.b[3]))
                        + QByteArray(1, char(port & 0xFF));
    }
    hardwareSerial = given.hardwareSerial ? *given.hardwareSerial
                                          : QByteArray::fromHex("4843") + ip.bytes() + uint16Bytes(port);
}

int ReaderParams::reReportIntervalMs() const
{
    // The lowest bit set wins, so a byte of 0x18 gives 1000, not 2000.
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
