// Whether nothing this process sends can leave the machine: loopback must be
// the only network interface, which is what `unshare -n` with lo up gives.
// The tests, the soak and the benchmark refuse to run anywhere else.
#pragma once

#include <cstring>
#include <net/if.h>
#include <optional>
#include <string>
#include <vector>

// Every interface but loopback, or nothing when the list cannot be read.
inline std::optional<std::vector<std::string>> foreignInterfaces()
{
    struct if_nameindex *names = if_nameindex();
    if (!names)
        return std::nullopt;
    std::vector<std::string> foreign;
    for (struct if_nameindex *it = names; it->if_index != 0; ++it) {
        if (std::strcmp(it->if_name, "lo") != 0)
            foreign.emplace_back(it->if_name);
    }
    if_freenameindex(names);
    return foreign;
}

inline bool onlyLoopback()
{
    const auto foreign = foreignInterfaces();
    return foreign && foreign->empty();
}
