#include "sim/readerparams.h"

#include "protocol/format.h"

#include "protocol/bytereader.h"

#include <QStringList>

std::optional<Ipv4> Ipv4::parse(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    Ipv4 out;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint v = parts.at(i).toUInt(&ok, 10);
        if (!ok || v > 255 || parts.at(i).isEmpty())
            return std::nullopt;
        out.b[size_t(i)] = quint8(v);
    }
    return out;
}

Ipv4 Ipv4::fromBytes(const QByteArray &four)
{
    Ipv4 out;
    for (int i = 0; i < 4 && i < four.size(); ++i)
        out.b[size_t(i)] = quint8(four.at(i));
    return out;
}

QByteArray Ipv4::bytes() const
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), 4);
}

QString Ipv4::text() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

QString macText(const QByteArray &mac)
{
    return hexJoined(mac, '-');
}

int ReaderParams::reReportIntervalMs() const
{
    if (flags34 & 0x08)
        return 1000;
    if (flags34 & 0x10)
        return 2000;
    if (flags34 & 0x20)
        return 10000;
    return 0;
}

QByteArray ReaderParams::deviceInfoReport() const
{
    QByteArray r;
    r += char(0xF2);
    r += address.bytes();
    r += mask.bytes();
    r += uint16Bytes(port);
    r += deviceNumberBytes(deviceNo);
    r += gateway.bytes();
    r += gatewayMac.leftJustified(6, '\0', true);
    r += server.bytes();
    r += serverMac.leftJustified(6, '\0', true);
    r += char(flags33);
    r += char(flags34);
    r += factorySerial.leftJustified(4, '\0', true);
    r += hardwareSerial;
    return r;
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
        {QStringLiteral("flags33"), hex2(flags33)},
        {QStringLiteral("flags34"), hex2(flags34)},
        {QStringLiteral("factory_serial"), macText(factorySerial)},
        {QStringLiteral("hardware_serial"), hexString(hardwareSerial)},
    };
}

std::optional<NetParamsCommand> NetParamsCommand::parse(const QByteArray &frame)
{
    if (frame.size() != kSize || quint8(frame.at(0)) != 0xF9)
        return std::nullopt;
    ByteReader r(frame);
    NetParamsCommand c;
    c.address = Ipv4::fromBytes(r.bytes(1, 4));
    c.mask = Ipv4::fromBytes(r.bytes(5, 4));
    c.server = Ipv4::fromBytes(r.bytes(9, 4));
    c.serverMac = r.bytes(13, 6);
    c.gateway = Ipv4::fromBytes(r.bytes(19, 4));
    c.gatewayMac = r.bytes(23, 6);
    c.deviceNo = r.u16le(29);
    c.port = r.u16le(31);
    c.factorySerial = r.bytes(33, 4);
    c.flags = r.u8(37);
    if (!r.ok())
        return std::nullopt;
    return c;
}

void unpackFlags(quint8 flags, quint8 *flags33, quint8 *flags34)
{
    *flags34 = quint8((*flags34 & 0xC0) | (((flags >> 3) & 0x1F) << 1) | (flags & 0x01));
    *flags33 = quint8((*flags33 & 0xFC) | ((flags >> 1) & 0x03));
}
