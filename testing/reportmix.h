// A deterministic stream of datagrams such as a busy, noisy network brings:
// valid reports of every kind, repeats of the one before, reports cut short
// and random bytes. Shared by the stress test and the soak.
#pragma once

#include "protocol/codec.h"
#include "protocol/wire.h"

#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <random>

class ReportMix
{
public:
    enum Shape { Valid, Repeated, Truncated, Random, kShapes };

    explicit ReportMix(quint32 seed = 1) : m_random(seed) {}

    // The next datagram: 50% valid, 20% a repeat of the previous one, 15% a
    // valid report cut short, 15% random bytes (0 to 1100 of them, so some are
    // longer than the receive buffer).
    QByteArray next()
    {
        const int roll = int(m_random() % 100);
        const Shape shape = roll < 50 ? Valid : roll < 70 ? Repeated : roll < 85 ? Truncated : Random;
        ++m_counts[shape];
        QByteArray d;
        switch (shape) {
        case Valid:
            d = valid();
            break;
        case Repeated:
            d = m_last.isEmpty() ? valid() : m_last;
            break;
        case Truncated: {
            const QByteArray whole = valid();
            d = whole.left(int(m_random() % quint32(whole.size())));
            break;
        }
        case Random:
        default:
            d.resize(int(m_random() % 1101));
            for (char &c : d)
                c = char(m_random());
            break;
        }
        m_last = d;
        return d;
    }

    // A valid report of a kind chosen at random, each with a packet number of
    // its own so that it is not taken for a repeat.
    QByteArray valid()
    {
        static const quint8 kinds[] = {Kind::DeviceInfo,  Kind::AddressReport, Kind::IcCard,
                                       Kind::IdCard,      Kind::IcCardLeave,   Kind::IdCardLeave,
                                       Kind::SectorData,  Kind::SectorReadReply, Kind::SectorWriteReply};
        return valid(kinds[m_random() % sizeof kinds]);
    }

    // Every report comes from reader 127.0.0.5, with device number packet % 7
    // and card 01020304.
    QByteArray valid(quint8 kind)
    {
        const quint16 packet = ++m_packet;
        const Ipv4 reader = Ipv4::fromValue(0x7F000005);
        const quint16 deviceNo = packet % 7;
        const QByteArray card = QByteArray::fromHex("01020304");
        switch (kind) {
        case Kind::DeviceInfo: {
            DeviceInfoReport r;
            r.address = reader;
            // The mask carries the packet number: the first nine bytes, where
            // the other reports hold device and packet number, differ each time.
            r.mask.b = {{quint8(packet & 0xFF), quint8(packet >> 8), 0xFF, 0xFF}};
            r.port = kReaderPort;
            r.deviceNo = deviceNo;
            r.gateway = Ipv4::fromValue(0x7F000001);
            r.gatewayMac = QByteArray::fromHex("001122334455");
            r.server = Ipv4::fromValue(0x7F000001);
            r.serverMac = QByteArray::fromHex("66778899AABB");
            r.flagsLow = 0x02;
            r.flagsHigh = 0x25;
            r.factorySerial = QByteArray::fromHex("12345678");
            r.hardwareSerial = QByteArray::fromHex("A1A2A3A4A5A6A7A8");
            return encode(r);
        }
        case Kind::AddressReport:
            // What follows the address: device and packet number, as a card
            // report has them, and four zero bytes.
            return encode(AddressReport{reader, deviceNumberBytes(deviceNo) + uint16Bytes(packet) + QByteArray(4, '\0')});
        case Kind::IcCard:
        case Kind::IdCard:
        case Kind::IcCardLeave:
        case Kind::IdCardLeave: {
            CardReport r;
            r.kind = kind;
            r.address = reader;
            r.deviceNo = deviceNo;
            r.packet = packet;
            r.cardNumber = CardReport::numberOf(card);
            r.hardwareSerial = QByteArray::fromHex(r.cardRead() ? "A1B2C3D4" : "A1B2");
            return encode(r);
        }
        case Kind::SectorData: {
            // One packet of a three-unit transfer, in turn.
            SectorDataReport r;
            r.address = reader;
            r.deviceNo = deviceNo;
            r.packet = packet;
            r.unitsTotal = 3;
            r.unitsBefore = quint8(m_sectorPacket++ % 3);
            r.unitsHere = 1;
            r.card = card;
            r.payload = payload();
            return encode(r);
        }
        case Kind::SectorReadReply: {
            // Success, a refused key, and a code of no known meaning, in turn.
            static const quint8 results[] = {SectorResult::kOk, SectorResult::kKeyRefused, 0x0A};
            SectorReadReply r;
            r.address = reader;
            r.deviceNo = deviceNo;
            r.sequence = quint8(packet);
            r.card = card;
            r.sector = quint8(packet % 16);
            r.result = results[packet % 3];
            if (r.result == SectorResult::kOk)
                r.data = payload();
            return encode(r);
        }
        case Kind::SectorWriteReply:
        default: {
            static const quint8 commands[] = {Kind::KeyChange, Kind::SectorWrite, Kind::ActiveRead};
            SectorWriteReply r;
            r.command = commands[packet % 3];
            r.address = reader;
            r.deviceNo = deviceNo;
            r.sequence = quint8(packet);
            r.card = card;
            r.sector = 0;
            r.result = quint8(packet % 13);
            return encode(r);
        }
        }
    }

    quint64 count(Shape shape) const { return m_counts[shape]; }

private:
    QByteArray payload()
    {
        QByteArray p(48, '\0');
        for (int i = 0; i < p.size(); ++i)
            p[i] = char(i + m_packet);
        return p;
    }

    std::mt19937 m_random;
    QByteArray m_last;
    quint16 m_packet = 0;
    quint32 m_sectorPacket = 0;
    std::array<quint64, kShapes> m_counts{};
};
