#pragma once
// What a discovery found (devices, report entries, disks or adapters), and
// whether every request it sent was answered in full. A discovery with a
// failed or refused request in it, or one answered short (less data than
// asked for, or than the reply itself announces), may have missed devices:
// its result serves the caller that asked, but is kept for no later caller,
// who asks again.

namespace Core::SysMod {

struct DiscoveryCount {
    int found = 0;
    bool complete = true;

    // Adds what a part of the discovery found; complete only while every part is.
    DiscoveryCount& operator+=(const DiscoveryCount& part)
    {
        found += part.found;
        complete = complete && part.complete;
        return *this;
    }
};

// A discovery cut short, with nothing found, by a request that failed or
// was refused.
inline DiscoveryCount Incomplete()
{
    return DiscoveryCount{0, false};
}

}  // namespace Core::SysMod
