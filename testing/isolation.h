// Whether nothing this process sends can leave the machine: loopback must be
// the only network interface, which is what `unshare -n` with lo up gives.
// The tests, the soak and the benchmark refuse to run anywhere else.
#pragma once

#include <cstdio>
#include <cstdlib>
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

// Ends the process (exit code 2, naming each foreign interface) unless
// loopback is the only interface: every program and test that opens a socket
// calls it before the first one.
inline void requireIsolatedNetwork(const char *who)
{
    const auto foreign = foreignInterfaces();
    if (!foreign) {
        std::perror("if_nameindex");
        std::exit(2);
    }
    for (const std::string &name : *foreign)
        std::fprintf(stderr, "%s: interface %s is present; run this only inside an isolated network "
                             "namespace (scripts/netns.sh)\n", who, name.c_str());
    if (!foreign->empty())
        std::exit(2);
}
