// What the watch reads of a plan beyond what a commissioning does: where a
// planned reader should answer.
#pragma once

#include "ctl/plan.h"
#include "protocol/wire.h"

#include <optional>

// The planned ip and port of a row (the reader's port when the row leaves
// it), when the row sets an ip.
std::optional<Destination> plannedAddress(const PlanRow &row);
