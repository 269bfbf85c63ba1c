// A deterministic stream of datagrams such as a busy, noisy network brings:
// valid reports of every kind, repeats of the one before, reports cut short
// and random bytes. Shared by the stress test and the soak.
#pragma once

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
        static const quint8 kinds[] = {0xF2, 0xF3, 0xC1, 0xD1, 0xCF, 0xDF, 0xC3, 0xC5, 0xCD};
        return valid(kinds[m_random() % sizeof kinds]);
    }

    QByteArray valid(quint8 kind)
    {
        const quint16 packet = ++m_packet;
        QByteArray d(1, char(kind));
        d += QByteArray::fromHex("7F000005");   // the reader's address
        d += char(packet % 7);                   // device number, low byte first
        d += char(0);
        auto le16 = [](quint16 v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); };
        const QByteArray card = QByteArray::fromHex("01020304");
        switch (kind) {
        case 0xF2:
            // Its header holds the mask where the others hold device and packet.
            d = QByteArray(1, char(0xF2)) + QByteArray::fromHex("7F000005") + le16(packet) + le16(0xFFFF)
                + le16(39169) + le16(packet % 7) + QByteArray::fromHex("7F000001001122334455")
                + QByteArray::fromHex("7F00000166778899AABB") + QByteArray::fromHex("022512345678")
                + QByteArray::fromHex("A1A2A3A4A5A6A7A8");
            break;
        case 0xF3:
            d += le16(packet);
            d += QByteArray(4, '\0');
            break;
        case 0xC1:
            d += le16(packet) + '\0' + card + QByteArray::fromHex("A1B2C3D4");
            break;
        case 0xD1:
            d += le16(packet) + card + '\0' + QByteArray::fromHex("A1B2C3D4");
            break;
        case 0xCF:
        case 0xDF:
            d += le16(packet) + QByteArray(2, '\0') + card + QByteArray::fromHex("A1B2");
            break;
        case 0xC3: {
            // One packet of a three-unit transfer, in turn.
            const quint8 before = quint8(m_sectorPacket++ % 3);
            d += le16(packet) + char(3) + char(before) + char(1) + card + payload();
            break;
        }
        case 0xC5: {
            static const quint8 results[] = {0x00, 0x0C, 0x0A};
            const quint8 result = results[packet % 3];
            d += char(packet) + card + char(packet % 16) + char(result);
            if (result == 0)
                d += payload();
            break;
        }
        case 0xCD:
        default: {
            static const quint8 commands[] = {0x3A, 0x3D, 0x4B};
            d = QByteArray(1, char(0xCD)) + char(commands[packet % 3]) + QByteArray::fromHex("7F000005")
                + le16(packet % 7) + char(packet) + card + '\0' + char(packet % 13);
            break;
        }
        }
        return d;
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
