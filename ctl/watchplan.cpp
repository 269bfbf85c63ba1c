/*
 * Gives a plan row's address to probe, or nothing when the row sets no ip.
 */
#include "ctl/watchplan.h"

std::optional<Destination> plannedAddress(const PlanRow &row)
{
    if (!row.changes.contains(Column::kIp))
        return std::nullopt;
    const int port = row.changes.value(Column::kPort, QString::number(kReaderPort)).toInt();
    return Destination{row.changes.value(Column::kIp), port};
}
