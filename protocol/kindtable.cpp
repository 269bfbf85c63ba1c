// The table of kinds (declared in kinds.h): each kind's byte, name, length
// and decoder. It holds the families' decoders, and every decoder starts
// with the lengths in it (isWhole()), so it sits above the families and the
// codec, and kinds.cpp only reads it through kindTable().
#include "protocol/kinds.h"

#include "protocol/codec.h"
#include "protocol/wire.h"

namespace {

// A family's decoder as the table holds it: into the one frame value.
template<typename T, std::optional<T> (*decoder)(const QByteArray &, FrameFault *)>
bool decodeInto(const QByteArray &datagram, DecodedFrame &out)
{
    FrameFault fault = FrameFault::None;
    std::optional<T> value = decoder(datagram, &fault);
    if (!value) {
        out.fault = fault == FrameFault::None ? FrameFault::TooShort : fault;
        return false;
    }
    out.frame = std::move(*value);
    out.fault = FrameFault::None;
    return true;
}

// A sector data packet cut short still holds part of its payload, which the
// window keeps for its transfer: the frame carries what the packet has.
bool decodeSectorDataInto(const QByteArray &datagram, DecodedFrame &out)
{
    if (decodeInto<SectorDataReport, decodeSectorData>(datagram, out))
        return true;
    if (out.fault == FrameFault::TooShort) {
        if (std::optional<SectorDataReport> packet = readSectorDataPacket(datagram)) {
            out.frame = std::move(*packet);
            out.cut = true;
        }
    }
    return false;
}

constexpr auto C = KindInfo::Command;
constexpr auto R = KindInfo::Report;

// The listener takes a datagram shorter than a report header for no report at
// all: it only shows it (see DatagramHandler). So no report kind is shorter
// than its header, whatever its own layout would take: this is the one place
// that says so.
constexpr int report(int layout)
{
    return layout > kReportHeaderSize ? layout : kReportHeaderSize;
}

const KindInfo kKinds[] = {
    {Kind::Search, "Search request", C, false, false, 1, nullptr, decodeInto<SearchRequest, decodeSearchRequest>},
    {Kind::Ack, "Acknowledgement", C, false, false, 9, nullptr, decodeInto<Acknowledgement, decodeAcknowledgement>},
    {Kind::NetParams, "Network parameters command", C, true, false, 42, nullptr,
     decodeInto<NetParamsCommand, decodeNetParams>},
    // The head and 34 characters of text, each of at least one byte.
    {Kind::DisplayBeep, "Display and beep command", C, false, false, 39, nullptr,
     decodeInto<DisplayBeepCommand, decodeDisplayBeep>},
    {Kind::DisplaySpeak, "Display, voice and relay command", C, true, false, 15, neededDisplayRelay,
     decodeInto<DisplaySpeakCommand, decodeDisplaySpeak>},
    {Kind::DisplayTts, "Display, TTS and relay command", C, true, false, 15, neededDisplayRelay,
     decodeInto<DisplayTtsCommand, decodeDisplayTts>},
    {Kind::Relay, "Relay command", C, false, false, 6, nullptr, decodeInto<RelayCommand, decodeRelay>},
    {Kind::SectorRead, "Sector read command", C, false, false, 12, nullptr,
     decodeInto<SectorReadCommand, decodeSectorRead>},
    // The head without a card number (the window sends none for an empty
    // card number field), a sector's 48 bytes and the guard.
    {Kind::SectorWrite, "Sector write command", C, true, false, 64, nullptr,
     decodeInto<SectorWriteCommand, decodeSectorWrite>},
    {Kind::KeyChange, "Key change command", C, true, false, 32, nullptr,
     decodeInto<KeyChangeCommand, decodeKeyChange>},
    {Kind::ActiveRead, "Active read mode command", C, true, false, 8, neededActiveRead,
     decodeInto<ActiveReadCommand, decodeActiveRead>},
    {Kind::DeviceInfo, "Device information report", R, false, false, report(39), nullptr,
     decodeInto<DeviceInfoReport, decodeDeviceInfo>},
    {Kind::AddressReport, "Address report", R, false, false, report(5), nullptr,
     decodeInto<AddressReport, decodeAddressReport>},
    {Kind::IcCard, "IC card report", R, false, true, report(14), nullptr, decodeInto<CardReport, decodeCardReport>},
    {Kind::IdCard, "ID card report", R, false, true, report(13), nullptr, decodeInto<CardReport, decodeCardReport>},
    {Kind::IcCardLeave, "IC card leave report", R, false, true, report(15), nullptr,
     decodeInto<CardReport, decodeCardReport>},
    {Kind::IdCardLeave, "ID card leave report", R, false, true, report(15), nullptr,
     decodeInto<CardReport, decodeCardReport>},
    {Kind::SectorData, "Sector data report", R, false, false, report(12), neededSectorData, decodeSectorDataInto},
    {Kind::SectorReadReply, "Sector read reply", R, false, false, report(14), neededSectorReadReply,
     decodeInto<SectorReadReply, decodeSectorReadReply>},
    {Kind::SectorWriteReply, "Sector write reply", R, false, false, report(14), neededSectorWriteReply,
     decodeInto<SectorWriteReply, decodeSectorWriteReply>},
};

} // namespace

const KindInfo *kindTable(int *count)
{
    *count = int(sizeof kKinds / sizeof kKinds[0]);
    return kKinds;
}

