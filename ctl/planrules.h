// What the reading and the checks of a plan share about the values of the
// network parameters command: the values a record would send, and the
// arithmetic of a subnet mask. For ctl/plan*.cpp only.
#pragma once

#include "protocol/devicerecord.h"
#include "protocol/ipv4.h"

#include <QString>
#include <optional>

namespace PlanRules {

// The values the network parameters command would carry for a record, or
// nothing when the window's builder refuses the record.
inline std::optional<NetParamsCommand> commandOf(const DeviceRecord &record)
{
    const NetParamsResult built = netParamsFrame(record);
    if (!built.error.isEmpty())
        return std::nullopt;
    return decodeNetParams(built.frame);
}

// A mask whose one bits run unbroken from the left.
inline bool contiguous(quint32 mask)
{
    const quint32 hosts = ~mask;
    return (hosts & (hosts + 1)) == 0;
}

// Its one bits from the left.
inline int prefixOf(quint32 mask)
{
    int n = 0;
    while (n < 32 && (mask & (0x80000000u >> n)))
        ++n;
    return n;
}

// "10.0.0.0/24".
inline QString subnetText(quint32 address, quint32 mask)
{
    return QStringLiteral("%1/%2").arg(Ipv4::fromValue(address & mask).text()).arg(prefixOf(mask));
}

} // namespace PlanRules
