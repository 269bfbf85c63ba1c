// Any datagram of the protocol as one value, and back: the codec that the
// simulated readers, rfidctl, the benchmark and the fuzzers share. Decoding
// goes through the table of kinds (kinds.h); each kind's own encoder and
// decoder live in its family's file (discovery, cardreports, outputs, sectors).
#pragma once

#include "protocol/cardreports.h"
#include "protocol/discovery.h"
#include "protocol/kinds.h"
#include "protocol/outputs.h"
#include "protocol/sectors.h"

#include <QByteArray>
#include <QString>
#include <variant>

using Frame = std::variant<SearchRequest, Acknowledgement, NetParamsCommand, DisplayBeepCommand,
                           DisplaySpeakCommand, DisplayTtsCommand, RelayCommand, SectorReadCommand,
                           SectorWriteCommand, KeyChangeCommand, ActiveReadCommand, DeviceInfoReport,
                           AddressReport, CardReport, SectorDataReport, SectorReadReply, SectorWriteReply>;

struct DecodedFrame
{
    Frame frame;
    int code = -1;                    // the first byte, if there is one
    const KindInfo *kind = nullptr;   // set whenever the first byte is a kind
    FrameFault fault = FrameFault::None;
    int size = 0;                     // of the datagram

    bool ok() const { return fault == FrameFault::None; }
};

// Every datagram decodes to its frame or to the fault that stopped it; a
// datagram that decodes encodes back to the same bytes.
DecodedFrame decodeFrame(const QByteArray &datagram);
// The same into a frame value that is used again and again (the listener's):
// a card report into one, as card reports follow each other, reuses the
// room of the one before, and allocates nothing.
void decodeFrame(const QByteArray &datagram, DecodedFrame &into);
QByteArray encodeFrame(const Frame &frame);

// Why a datagram did not decode, in the words the dissector's expert
// information uses ("IC card report needs at least 14 bytes, the datagram
// has 9"); empty when it did.
QString faultText(const DecodedFrame &decoded);

// For std::visit over a Frame with one lambda a type.
template<class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
