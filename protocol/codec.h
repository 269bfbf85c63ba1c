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
    Frame frame;                      // when ok(), and when cut
    int code = -1;                    // the first byte, if there is one
    const KindInfo *kind = nullptr;   // set whenever the first byte is a kind
    FrameFault fault = FrameFault::None;
    int size = 0;                     // of the datagram
    // TooShort and WrongLength: the bytes its kind needs (neededLength()).
    int needed = 0;
    // TooShort, yet the frame holds what the datagram has: a sector data
    // packet cut short, whose payload the window keeps for its transfer.
    bool cut = false;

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

// Why a datagram did not decode ("Datagram too short for its kind: C1 (IC
// card report) needs at least 14 bytes, the datagram has 9"); empty when it
// did. The Wireshark dissector is built with these words (faultPattern())
// and says exactly this of the same datagram.
QString faultText(const DecodedFrame &decoded);
// The words of a fault, with %1 for the kind ("C1 (IC card report)", or the
// unknown kind's two hex digits), %2 for the bytes its kind needs and %3 for
// the bytes the datagram has.
QString faultPattern(FrameFault fault);
// "C1 (IC card report)": a kind as faults and people name it.
QString kindLabel(const KindInfo &kind);

// For std::visit over a Frame with one lambda a type.
template<class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
