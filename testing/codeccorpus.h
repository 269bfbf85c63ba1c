// The codec's round-trip corpus: for every family, values with the edge
// values of their fields, each with its kind and its length once encoded;
// and the smallest value of every kind. tst_protocol_codec proves that each
// encodes and decodes back to itself, tst_protocol_dissector that tshark
// with the dissector says of each what rfidctl says.
#pragma once

#include "protocol/codec.h"
#include "protocol/wire.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corpus {

inline const Ipv4 kAddress{{{192, 168, 1, 228}}};
inline const Ipv4 kZero{{{0, 0, 0, 0}}};
inline const Ipv4 kAllOnes{{{255, 255, 255, 255}}};

// Two hex digits make one byte, so "1234" is two bytes long. QByteArray::fromHex skips characters
// that are not hex digits: a mistyped digit shortens the value without an error and shows up only
// as a wrong length.
inline QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// A hardware serial that fills the receive buffer with the report's head.
inline QByteArray longSerial(int head)
{
    // Head and serial together come to exactly kReceiveBufferSize, so `head` has to be the length
    // of the report without its serial (39 for an F2, 14 for a C1) and no larger than the buffer.
    QByteArray s(kReceiveBufferSize - head, '\0');
    for (int i = 0; i < s.size(); ++i)
        s[i] = char(i * 7 + 1);
    // The values run 1, 8, 15 and wrap at 256 (index 37 gives 260, stored as 4). As 7 is odd, no
    // value returns within 256 positions, so a serial that is shifted or cut differs from this
    // one.
    return s;
}

// `unused` must fit the room its kind has for it, or the value can't decode back to itself: the C1
// and D1 rows pass one byte (0x55, 0xAA), the CF row two (0xBEEF). endsAtCard keeps its default;
// the 13-byte D1 sets it afterwards.
inline CardReport card(quint8 kind, quint16 deviceNo, quint32 number, const QByteArray &serial, quint16 unused = 0)
{
    CardReport c;
    c.kind = kind;
    c.address = kAddress;
    c.deviceNo = deviceNo;
    c.packet = 7;
    c.cardNumber = number;
    c.unused = unused;
    c.hardwareSerial = serial;
    return c;
}

// Without a serial this encodes to 39 bytes: 1 for the kind, 4 each for address and mask, 2 each
// for port and device number, 10 each for gateway and server with their MACs, 2 of flags and 4 of
// factory serial. The hardware serial adds its own length. Neighbouring fields of one width hold
// different values, so two that are swapped don't compare equal.
inline DeviceInfoReport deviceInfo(quint16 deviceNo, const QByteArray &serial)
{
    DeviceInfoReport r;
    r.address = kAddress;
    r.mask = Ipv4{{{255, 255, 255, 0}}};
    r.port = 39169;
    r.deviceNo = deviceNo;
    r.gateway = Ipv4{{{192, 168, 1, 1}}};
    r.gatewayMac = bytes("001122334455");
    r.server = Ipv4{{{192, 168, 1, 100}}};
    r.serverMac = bytes("66778899AABB");
    r.flagsLow = 0x02;
    r.flagsHigh = 0x25;
    r.factorySerial = bytes("12345678");
    r.hardwareSerial = serial;
    return r;
}

// Mask and server take the two extremes of an address, all ones and all zeros. No field varies in
// length, so both F9 rows are 42 bytes whatever the device number and port.
inline NetParamsCommand netParams(quint16 deviceNo, quint16 port)
{
    NetParamsCommand c;
    c.address = kAddress;
    c.mask = kAllOnes;
    c.server = kZero;
    c.serverMac = bytes("66778899AABB");
    c.gateway = Ipv4{{{10, 0, 0, 1}}};
    c.gatewayMac = bytes("001122334455");
    c.deviceNo = deviceNo;
    c.port = port;
    c.factorySerial = bytes("12345678");
    c.flags = 0xA5;
    return c;
}

// Fills the fields that the 5B and 5C commands share, so T needs members of these names. What only
// one of them has (voiceCodes and spare, or speech) stays at its default until the caller sets it.
template<typename T>
T relayText(quint16 deviceNo, const QByteArray &text)
{
    T c;
    c.deviceNo = deviceNo;
    c.beepPattern = 11;
    c.relayCode = 0xF3;
    c.relayDelay = 65535;
    c.displayDelay = 255;
    c.text = text;
    return c;
}

// Serves the 3B, 3D and 3A commands. The key is six bytes; an empty `cardNo` stands for a frame
// without a card number. A 3D still needs its data and a 3A its trailer from the caller.
template<typename T>
T sectorCommand(quint16 deviceNo, const QByteArray &cardNo, quint8 auth)
{
    T c;
    c.deviceNo = deviceNo;
    c.card = cardNo;
    c.sector = 15;
    c.auth = auth;
    c.key = bytes("5C3A96E1D07B");
    return c;
}

struct Row
{
    QString family;   // discovery, card reports, outputs, sectors
    QString name;
    Frame value;
    quint8 kind;
    // Bytes of the whole encoded frame, the kind byte included: a bare A6 is 1. Written by hand in
    // each row and not taken from the encoder, so it catches an encoder and decoder that are wrong
    // in the same way.
    int size;
};

inline QList<Row> roundTrip()
{
    QList<Row> rows;
    // Row takes a copy of the value, which lets the code below change `write` and `change` after
    // adding them without touching the rows already in the list.
    auto add = [&rows](const char *family, const char *name, const Frame &value, quint8 kind, int size) {
        rows.append(Row{QLatin1String(family), QLatin1String(name), value, kind, size});
    };
    const QByteArray serial = bytes("A1B2C3D4E5F60708");
    const QByteArray card4 = bytes("12345678");

    add("discovery", "A6", SearchRequest{}, Kind::Search, 1);
    add("discovery", "F2 device 0, no serial", deviceInfo(0, QByteArray()), Kind::DeviceInfo, 39);
    add("discovery", "F2 device 65535, 8-byte serial", deviceInfo(65535, serial), Kind::DeviceInfo, 47);
    add("discovery", "F2 serial to the end of the buffer", deviceInfo(1, longSerial(39)), Kind::DeviceInfo,
        kReceiveBufferSize);
    add("discovery", "F3 its header alone", AddressReport{kAddress, bytes("00000000")}, Kind::AddressReport, 9);
    add("discovery", "F3 with more", AddressReport{kAllOnes, bytes("0102030405060708")}, Kind::AddressReport, 13);
    add("discovery", "F9 device 0, port 1", netParams(0, 1), Kind::NetParams, 42);
    add("discovery", "F9 device 65535, port 65535", netParams(65535, 65535), Kind::NetParams, 42);

    add("card reports", "C1 device 0", card(Kind::IcCard, 0, 0x04030201, serial, 0x55), Kind::IcCard, 22);
    add("card reports", "C1 device 65535, no serial", card(Kind::IcCard, 65535, 0xFFFFFFFF, QByteArray()),
        Kind::IcCard, 14);
    add("card reports", "C1 serial to the end", card(Kind::IcCard, 1, 1, longSerial(14)), Kind::IcCard,
        kReceiveBufferSize);
    add("card reports", "D1", card(Kind::IdCard, 5, 0x0D0C0B0A, serial, 0xAA), Kind::IdCard, 22);
    add("card reports", "D1 of 14: unused byte, no serial", card(Kind::IdCard, 5, 1, QByteArray()), Kind::IdCard,
        14);
    // A D1 may stop right after the card number, one byte short of the 14 in the row above. The
    // flag keeps the two apart: without it both values would be equal, though their frames differ
    // in length.
    CardReport d13 = card(Kind::IdCard, 5, 1, QByteArray());
    d13.endsAtCard = true;
    add("card reports", "D1 of 13: ends at the card", d13, Kind::IdCard, 13);
    add("card reports", "CF two unused bytes", card(Kind::IcCardLeave, 0, 7, serial, 0xBEEF), Kind::IcCardLeave,
        23);
    add("card reports", "DF no serial", card(Kind::IdCardLeave, 65535, 7, QByteArray()), Kind::IdCardLeave, 15);
    add("card reports", "69", Acknowledgement{bytes("C0A801E401000700")}, Kind::Ack, 9);

    add("outputs", "5A 34 blanks", DisplayBeepCommand{0, 0, 0, QByteArray(34, ' ')}, Kind::DisplayBeep, 39);
    // Each character is two bytes, so the text is 68 bytes and the frame 5 + 68 = 73, against 5 +
    // 34 = 39 for the blanks above.
    add("outputs", "5A device 65535, 34 double-byte characters",
        DisplayBeepCommand{65535, 11, 255, QByteArray("\xBF\xA8").repeated(34)}, Kind::DisplayBeep, 73);
    // The 5B and 5C lengths share a base of 15 bytes, which the row with empty fields shows alone.
    // Here 15 + 36 of text + 3 voice codes = 54; the 5C below is 15 + 34 of text + 255 of speech.
    auto speak = relayText<DisplaySpeakCommand>(0, QByteArray(36, ' '));
    speak.voiceCodes = bytes("372935");
    add("outputs", "5B as the window sends it", speak, Kind::DisplaySpeak, 54);
    auto bare = relayText<DisplaySpeakCommand>(65535, QByteArray());
    bare.spare = 0x7E;
    add("outputs", "5B empty fields", bare, Kind::DisplaySpeak, 15);
    auto tts = relayText<DisplayTtsCommand>(5, QByteArray(34, 'x'));
    tts.speech = QByteArray("[v16]") + QByteArray(250, 'y');
    add("outputs", "5C 255-byte speech", tts, Kind::DisplayTts, 49 + 255);
    add("outputs", "78 on", RelayCommand{0, 0xF2, 100}, Kind::Relay, 6);
    add("outputs", "78 off, device 65535", RelayCommand{65535, 0xE0, 65535}, Kind::Relay, 6);

    // A 3B is 12 bytes plus its card number: 16 with four bytes, 12 with none, 19 with seven.
    add("sectors", "3B card of 4", sectorCommand<SectorReadCommand>(0, card4, 1), Kind::SectorRead, 16);
    add("sectors", "3B no card number", sectorCommand<SectorReadCommand>(65535, QByteArray(), 0), Kind::SectorRead,
        12);
    add("sectors", "3B card of 7", sectorCommand<SectorReadCommand>(5, bytes("01020304050607"), 1),
        Kind::SectorRead, 19);
    // A 3D is 16 bytes plus card number and data: 16 + 4 + 48 = 68, and 84 with 64 bytes of data.
    // A 3A follows the same sum with its 16-byte trailer: 36 with this card number, 32 without.
    auto write = sectorCommand<SectorWriteCommand>(5, card4, 1);
    write.data = QByteArray(48, '\x11');
    add("sectors", "3D 48 bytes", write, Kind::SectorWrite, 68);
    write.data = QByteArray(64, '\x22');
    write.deviceNo = 65535;
    add("sectors", "3D 64 bytes", write, Kind::SectorWrite, 84);
    auto change = sectorCommand<KeyChangeCommand>(0, card4, 3);
    change.trailer = bytes("A0A1A2A3A4A57F078869B0B1B2B3B4B5");
    add("sectors", "3A card of 4", change, Kind::KeyChange, 36);
    change.card = QByteArray();
    add("sectors", "3A no card number", change, Kind::KeyChange, 32);
    // 258 is 0x0102, two different bytes, so a device number read in the wrong byte order would
    // come back as 513. The rows with a sector are seven bytes longer, and six of those are the
    // key.
    add("sectors", "4B card numbers only", ActiveReadCommand{258, false, 0, false, QByteArray()}, Kind::ActiveRead,
        8);
    add("sectors", "4B sector 5, key B", ActiveReadCommand{0, true, 5, true, bytes("FFFFFFFFFFFF")},
        Kind::ActiveRead, 15);
    add("sectors", "4B sector 127, key A", ActiveReadCommand{65535, true, 127, false, bytes("010203040506")},
        Kind::ActiveRead, 15);
    // 12 bytes up to the unit counts, 4 of card number and 48 of payload make 64. The next row has
    // a two-byte card number and no payload: 12 + 2 = 14.
    add("sectors", "C3 one unit", SectorDataReport{kAddress, 65535, 3, 2, 1, 1, card4, QByteArray(48, '\x33')},
        Kind::SectorData, 64);
    add("sectors", "C3 without units, ending in its card number",
        SectorDataReport{kAddress, 0, 0, 2, 0, 0, bytes("1234"), QByteArray()}, Kind::SectorData, 14);
    // 14 bytes up to the result, then 48 of sector data. The refused reply carries no data and
    // ends at 14.
    add("sectors", "C5 success",
        SectorReadReply{kAddress, 0, 9, card4, 1, SectorResult::kOk, QByteArray(48, '\x44')},
        Kind::SectorReadReply, 62);
    add("sectors", "C5 key refused",
        SectorReadReply{kAddress, 65535, 0, card4, 15, SectorResult::kKeyRefused, QByteArray()},
        Kind::SectorReadReply, 14);
    // A result of 0 is still a result and takes a byte, hence 15 here and 14 for std::nullopt in
    // the next row. The explicit quint8(0) fills the optional; the two must not be treated alike.
    add("sectors", "CD answering 3D", SectorWriteReply{Kind::SectorWrite, kAddress, 0, 1, card4, 2, quint8(0), {}},
        Kind::SectorWriteReply, 15);
    add("sectors", "CD without a result",
        SectorWriteReply{Kind::ActiveRead, kAddress, 65535, 1, card4, 2, std::nullopt, {}}, Kind::SectorWriteReply,
        14);
    add("sectors", "CD with bytes after its result",
        SectorWriteReply{Kind::KeyChange, kAddress, 1, 1, card4, 2, quint8(0x0C), bytes("0102")},
        Kind::SectorWriteReply, 17);
    return rows;
}

// For every kind of the table, in its order, the smallest value there is:
// it encodes to exactly the kind's shortest length.
inline QList<Frame> smallestOfEachKind()
{
    const QByteArray card4 = bytes("12345678");
    // A 3D's least: four bytes of card number and the 44 data bytes that
    // make it as long as a frame without a card number and 48 of data.
    auto write = sectorCommand<SectorWriteCommand>(0, card4, 1);
    // With the 16 bytes of the rest, 4 + 44 gives 64, the same as no card number and 48 of data.
    write.data = QByteArray(44, '\0');
    auto change = sectorCommand<KeyChangeCommand>(0, QByteArray(), 1);
    change.trailer = QByteArray(16, '\0');
    // The smallest D1 is the 13-byte form, so the flag has to be set here too; left alone, the
    // value would encode to 14.
    CardReport d13 = card(Kind::IdCard, 0, 0, QByteArray());
    d13.endsAtCard = true;
    // The entries carry no kind or name beside them, so position alone ties each to the table: a
    // kind added or moved there needs the same change here.
    return {
        SearchRequest{},
        Acknowledgement{QByteArray(8, '\0')},
        netParams(0, 0),
        DisplayBeepCommand{0, 0, 0, QByteArray(34, ' ')},
        relayText<DisplaySpeakCommand>(0, QByteArray()),
        relayText<DisplayTtsCommand>(0, QByteArray()),
        RelayCommand{},
        sectorCommand<SectorReadCommand>(0, QByteArray(), 1),
        write,
        change,
        ActiveReadCommand{},
        deviceInfo(0, QByteArray()),
        AddressReport{Ipv4{}, QByteArray(4, '\0')},
        card(Kind::IcCard, 0, 0, QByteArray()),
        d13,
        card(Kind::IcCardLeave, 0, 0, QByteArray()),
        card(Kind::IdCardLeave, 0, 0, QByteArray()),
        // No units, and the transfer goes on: nothing after the counts is read.
        SectorDataReport{kAddress, 0, 0, 1, 0, 0, QByteArray(), QByteArray()},
        SectorReadReply{kAddress, 0, 0, card4, 0, 1, QByteArray()},
        SectorWriteReply{Kind::ActiveRead, kAddress, 0, 0, card4, 0, std::nullopt, QByteArray()},
    };
}

} // namespace corpus
