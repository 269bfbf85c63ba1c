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

int neededLength(const KindInfo &kind, const QByteArray &datagram)
{
    const int own = kind.needs ? kind.needs(datagram) : 0;
    return own > kind.shortest ? own : kind.shortest;
}

namespace {

// `array`, when there is one, holds the same bytes: a kind whose own bytes
// tell its length reads them from it.
bool wholeAt(const char *data, int size, const QByteArray *array, quint8 kind, FrameFault *fault)
{
    if (size < 1 || quint8(data[0]) != kind) {
        if (fault)
            *fault = size < 1 ? FrameFault::Empty : FrameFault::UnknownKind;
        return false;
    }
    const KindInfo *info = kindInfo(kind);
    if (!info) {
        if (fault)
            *fault = FrameFault::UnknownKind;
        return false;
    }
    const int needed = !info->needs ? info->shortest
                       : array      ? neededLength(*info, *array)
                                    : neededLength(*info, QByteArray::fromRawData(data, size));
    if (size < needed) {
        if (fault)
            *fault = FrameFault::TooShort;
        return false;
    }
    return true;
}

} // namespace

bool isWhole(const QByteArray &frame, quint8 kind, FrameFault *fault)
{
    return wholeAt(frame.constData(), frame.size(), &frame, kind, fault);
}

bool isWhole(const char *data, int size, quint8 kind, FrameFault *fault)
{
    return wholeAt(data, size, nullptr, kind, fault);
}

std::optional<QByteArray> guardedBody(const QByteArray &frame, FrameFault *fault)
{
    std::optional<QByteArray> body = withoutGuard(frame);
    if (!body)
        return faulted<QByteArray>(fault, FrameFault::NoGuard);
    return body;
}
