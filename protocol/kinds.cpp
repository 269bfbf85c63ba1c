#include "protocol/kinds.h"

#include "protocol/codec.h"
#include "protocol/format.h"
#include "protocol/wire.h"

#include <array>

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

constexpr auto C = KindInfo::Command;
constexpr auto R = KindInfo::Report;

const KindInfo kKinds[] = {
    {Kind::Search, "search", C, false, false, 1, decodeInto<SearchRequest, decodeSearchRequest>},
    {Kind::Ack, "acknowledgement", C, false, false, 9, decodeInto<Acknowledgement, decodeAcknowledgement>},
    {Kind::NetParams, "network parameters", C, true, false, 42, decodeInto<NetParamsCommand, decodeNetParams>},
    {Kind::DisplayBeep, "display and beep", C, false, false, 5, decodeInto<DisplayBeepCommand, decodeDisplayBeep>},
    {Kind::DisplaySpeak, "display, voice and relay", C, true, false, 15,
     decodeInto<DisplaySpeakCommand, decodeDisplaySpeak>},
    {Kind::DisplayTts, "display, TTS and relay", C, true, false, 15, decodeInto<DisplayTtsCommand, decodeDisplayTts>},
    {Kind::Relay, "relay", C, false, false, 6, decodeInto<RelayCommand, decodeRelay>},
    {Kind::SectorRead, "sector read", C, false, false, 12, decodeInto<SectorReadCommand, decodeSectorRead>},
    {Kind::SectorWrite, "sector write", C, true, false, 20, decodeInto<SectorWriteCommand, decodeSectorWrite>},
    {Kind::KeyChange, "key change", C, true, false, 32, decodeInto<KeyChangeCommand, decodeKeyChange>},
    {Kind::ActiveRead, "active read mode", C, true, false, 8, decodeInto<ActiveReadCommand, decodeActiveRead>},
    {Kind::DeviceInfo, "device information", R, false, false, 39,
     decodeInto<DeviceInfoReport, decodeDeviceInfoReport>},
    {Kind::AddressReport, "address report", R, false, false, 5, decodeInto<AddressReport, decodeAddressReportFrame>},
    {Kind::IcCard, "IC card", R, false, true, 14, decodeInto<CardReport, decodeCardReport>},
    {Kind::IdCard, "ID card", R, false, true, 13, decodeInto<CardReport, decodeCardReport>},
    {Kind::IcCardLeave, "IC card leave", R, false, true, 15, decodeInto<CardReport, decodeCardReport>},
    {Kind::IdCardLeave, "ID card leave", R, false, true, 15, decodeInto<CardReport, decodeCardReport>},
    {Kind::SectorData, "sector data", R, false, false, 12, decodeInto<SectorDataReport, decodeSectorDataReport>},
    {Kind::SectorReadReply, "sector read reply", R, false, false, 14,
     decodeInto<SectorReadReply, decodeSectorReadReplyReport>},
    {Kind::SectorWriteReply, "sector write reply", R, false, false, 14,
     decodeInto<SectorWriteReply, decodeSectorWriteReplyReport>},
};

} // namespace

const KindInfo *kindTable(int *count)
{
    *count = int(sizeof kKinds / sizeof kKinds[0]);
    return kKinds;
}

const KindInfo *kindInfo(quint8 code)
{
    // One lookup for every datagram the listener takes: a table by byte.
    static const auto byCode = [] {
        std::array<const KindInfo *, 256> t{};
        for (const KindInfo &k : kKinds)
            t[k.code] = &k;
        return t;
    }();
    return byCode[code];
}

bool isGuarded(quint8 code)
{
    const KindInfo *k = kindInfo(code);
    return k && k->guarded;
}

std::optional<quint8> kindOf(const QByteArray &datagram)
{
    if (datagram.isEmpty())
        return std::nullopt;
    return quint8(datagram.at(0));
}

QString kindText(quint8 code)
{
    return hex2(code);
}

QByteArray finished(QByteArray frame)
{
    if (isGuarded(kindOf(frame).value_or(0)))
        frame.append(kCommandGuard);
    return frame;
}

std::optional<QByteArray> withoutGuard(const QByteArray &frame)
{
    if (frame.size() < 1 + kCommandGuard.size() || !frame.endsWith(kCommandGuard))
        return std::nullopt;
    return frame.left(frame.size() - kCommandGuard.size());
}

bool isKind(const QByteArray &frame, quint8 kind, FrameFault *fault)
{
    if (kindOf(frame) == kind)
        return true;
    if (fault)
        *fault = frame.isEmpty() ? FrameFault::Empty : FrameFault::UnknownKind;
    return false;
}

std::optional<QByteArray> guardedBody(const QByteArray &frame, int shortest, FrameFault *fault)
{
    if (frame.size() < shortest)
        return faulted<QByteArray>(fault, FrameFault::TooShort);
    std::optional<QByteArray> body = withoutGuard(frame);
    if (!body)
        return faulted<QByteArray>(fault, FrameFault::NoGuard);
    return body;
}
