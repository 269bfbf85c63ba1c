// Finding readers and setting their network parameters: the search request
// A6, the device information report F2 it draws (also sent at power-on), the
// address report F3, and the network parameters command F9. Each kind has its
// value, encoder and decoder here. The window's forms of F2 (the 14 texts of
// a device table row) and of F9 (built from such a row) are in devicerecord.h.
#pragma once

#include "protocol/ipv4.h"
#include "protocol/kinds.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// ------------------------------------------------------------------ values

constexpr int kMacSize = 6;             // a MAC address, as F2 and F9 carry it
constexpr int kFactorySerialSize = 4;   // the factory serial that names a reader

// A6: the kind byte alone.
struct SearchRequest
{
    friend bool operator==(const SearchRequest &, const SearchRequest &) { return true; }
};

// F2.
struct DeviceInfoReport
{
    Ipv4 address;
    Ipv4 mask;
    quint16 port = 0;
    quint16 deviceNo = 0;
    Ipv4 gateway;
    QByteArray gatewayMac;       // 6 bytes
    Ipv4 server;
    QByteArray serverMac;        // 6 bytes
    quint8 flagsLow = 0;         // byte 33: bit 1 learn the gateway MAC, bit 0 learn the server MAC
    quint8 flagsHigh = 0;        // byte 34: bits 5..3 re-report a card left on (10 s, 2 s, 1 s),
                                 //          2 leave report, 1 DHCP, 0 beep
    QByteArray factorySerial;    // 4 bytes
    QByteArray hardwareSerial;   // any length, to the end

    // The eight parameter flags as the window shows them ("参数标识", bit 7
    // first): bits 7..2 are byte 34 bits 5..0, bits 1..0 byte 33 bits 1..0.
    quint8 shownFlags() const;

    friend bool operator==(const DeviceInfoReport &a, const DeviceInfoReport &b)
    {
        return a.address == b.address && a.mask == b.mask && a.port == b.port && a.deviceNo == b.deviceNo
               && a.gateway == b.gateway && a.gatewayMac == b.gatewayMac && a.server == b.server
               && a.serverMac == b.serverMac && a.flagsLow == b.flagsLow && a.flagsHigh == b.flagsHigh
               && a.factorySerial == b.factorySerial && a.hardwareSerial == b.hardwareSerial;
    }
};

// F3: the reader's address; the program reads nothing more of it.
struct AddressReport
{
    Ipv4 address;
    QByteArray rest;   // bytes 5 to the end: at least 4, as a report is never shorter than its header

    friend bool operator==(const AddressReport &a, const AddressReport &b)
    {
        return a.address == b.address && a.rest == b.rest;
    }
};

// F9: 42 bytes, the command guard last.
struct NetParamsCommand
{
    Ipv4 address;
    Ipv4 mask;
    Ipv4 server;
    QByteArray serverMac;       // 6
    Ipv4 gateway;
    QByteArray gatewayMac;      // 6
    quint16 deviceNo = 0;
    quint16 port = 0;
    QByteArray factorySerial;   // 4: which reader takes the command
    quint8 flags = 0;           // the parameter flags in this command's own order (packFlags())

    friend bool operator==(const NetParamsCommand &a, const NetParamsCommand &b)
    {
        return a.address == b.address && a.mask == b.mask && a.server == b.server && a.serverMac == b.serverMac
               && a.gateway == b.gateway && a.gatewayMac == b.gatewayMac && a.deviceNo == b.deviceNo
               && a.port == b.port && a.factorySerial == b.factorySerial && a.flags == b.flags;
    }
};

// ------------------------------------------------------ encoders, decoders

QByteArray encode(const SearchRequest &request);
QByteArray encode(const DeviceInfoReport &report);
QByteArray encode(const AddressReport &report);
QByteArray encode(const NetParamsCommand &command);

std::optional<SearchRequest> decodeSearchRequest(const QByteArray &frame, FrameFault *fault = nullptr);
std::optional<DeviceInfoReport> decodeDeviceInfo(const QByteArray &report, FrameFault *fault = nullptr);
std::optional<AddressReport> decodeAddressReport(const QByteArray &report, FrameFault *fault = nullptr);
std::optional<NetParamsCommand> decodeNetParams(const QByteArray &frame, FrameFault *fault = nullptr);

// The reader's address of an address report (bytes 1 to 4), as the window
// reads it: the address alone, so five bytes do; nothing when it has not got them.
std::optional<Ipv4> readReportedAddress(const QByteArray &report);

// Search request A6: the single byte.
QByteArray searchFrame();

// The flags byte of F9 spread back over bytes 33 and 34 of F2: its bits 7..3
// are byte 34 bits 5..1, bit 0 is byte 34 bit 0, bits 2 and 1 are byte 33
// bits 1 and 0. The bits the byte does not carry keep their values.
void unpackFlags(quint8 flags, quint8 *flagsLow, quint8 *flagsHigh);
