// What a simulated reader is configured with, and the reports and commands
// that carry those settings: the device information report it sends and the
// network parameters command it obeys.
#pragma once

#include "protocol/wire.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <array>
#include <optional>

struct Ipv4
{
    std::array<quint8, 4> b{{0, 0, 0, 0}};

    static std::optional<Ipv4> parse(const QString &text);   // strict dotted decimal
    static Ipv4 fromBytes(const QByteArray &four);
    QByteArray bytes() const;
    QString text() const;
    quint32 value() const { return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]; }
    static Ipv4 fromValue(quint32 v) { return Ipv4{{{quint8(v >> 24), quint8(v >> 16), quint8(v >> 8), quint8(v)}}}; }
    friend bool operator==(const Ipv4 &a, const Ipv4 &b) { return a.b == b.b; }
    friend bool operator!=(const Ipv4 &a, const Ipv4 &b) { return !(a == b); }
};

struct ReaderParams
{
    Ipv4 address;
    Ipv4 mask;
    quint16 port = kReaderPort;
    quint16 deviceNo = 0;
    Ipv4 gateway;
    QByteArray gatewayMac = QByteArray(6, '\0');
    Ipv4 server;
    QByteArray serverMac = QByteArray(6, '\0');
    quint8 flags33 = 0;   // bit 1: learn the gateway MAC, bit 0: learn the server MAC
    quint8 flags34 = 0;   // bits 5..3: re-report a card left on (10 s, 2 s, 1 s), 2: leave report, 1: DHCP, 0: beep
    QByteArray factorySerial = QByteArray(4, '\0');
    QByteArray hardwareSerial;

    Destination endpoint() const { return {address.text(), port}; }

    bool reportsCardLeave() const { return flags34 & 0x04; }
    bool beepsOnCard() const { return flags34 & 0x01; }
    // How often a card left on the reader is reported again; 0: never.
    int reReportIntervalMs() const;

    // F2: kind, address, mask, port, device number, gateway and MAC, server
    // and MAC, the two flag bytes, factory serial, hardware serial.
    QByteArray deviceInfoReport() const;
    QJsonObject toJson() const;
};

// The network parameters command as a reader reads it (42 bytes, guard last).
struct NetParamsCommand
{
    Ipv4 address, mask, server, gateway;
    QByteArray serverMac, gatewayMac, factorySerial;
    quint16 deviceNo = 0;
    quint16 port = 0;
    quint8 flags = 0;

    static constexpr int kSize = 42;
    // Nothing unless the frame has the size and kind of the command; the
    // guard is not looked at here.
    static std::optional<NetParamsCommand> parse(const QByteArray &frame);
};

// The one flags byte of the command spread back over report bytes 33 and 34:
// bits 7..3 are byte 34 bits 5..1, bit 0 is byte 34 bit 0, bits 2 and 1 are
// byte 33 bits 1 and 0. The bits the byte does not carry keep their values.
void unpackFlags(quint8 flags, quint8 *flags33, quint8 *flags34);

QString macText(const QByteArray &mac);   // "AA-BB-..."
