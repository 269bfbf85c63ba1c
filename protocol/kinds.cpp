#include "protocol/kinds.h"

namespace {

const KindInfo kKinds[] = {
    {Kind::Search, "search", KindInfo::Command, false},
    {Kind::Ack, "acknowledgement", KindInfo::Command, false},
    {Kind::NetParams, "network parameters", KindInfo::Command, true},
    {Kind::DisplayBeep, "display and beep", KindInfo::Command, false},
    {Kind::DisplaySpeak, "display, voice and relay", KindInfo::Command, true},
    {Kind::DisplayTts, "display, TTS and relay", KindInfo::Command, true},
    {Kind::Relay, "relay", KindInfo::Command, false},
    {Kind::SectorRead, "sector read", KindInfo::Command, false},
    {Kind::SectorWrite, "sector write", KindInfo::Command, true},
    {Kind::KeyChange, "key change", KindInfo::Command, true},
    {Kind::ActiveRead, "active read mode", KindInfo::Command, true},
    {Kind::DeviceInfo, "device information", KindInfo::Report, false},
    {Kind::AddressReport, "address report", KindInfo::Report, false},
    {Kind::IcCard, "IC card", KindInfo::Report, false},
    {Kind::IdCard, "ID card", KindInfo::Report, false},
    {Kind::IcCardLeave, "IC card leave", KindInfo::Report, false},
    {Kind::IdCardLeave, "ID card leave", KindInfo::Report, false},
    {Kind::SectorData, "sector data", KindInfo::Report, false},
    {Kind::SectorReadReply, "sector read reply", KindInfo::Report, false},
    {Kind::SectorWriteReply, "sector write reply", KindInfo::Report, false},
};

} // namespace

const KindInfo *kindTable(int *count)
{
    *count = int(sizeof kKinds / sizeof kKinds[0]);
    return kKinds;
}

const KindInfo *kindInfo(quint8 code)
{
    for (const KindInfo &k : kKinds) {
        if (k.code == code)
            return &k;
    }
    return nullptr;
}

bool isGuarded(quint8 code)
{
    const KindInfo *k = kindInfo(code);
    return k && k->guarded;
}
