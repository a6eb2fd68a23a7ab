#pragma once

#include <cstdint>
#include <string>
#include <utility>

// Map from the installer's internal exit statuses to the host's statuses.
class StatusInterface {
public:
    using Mapping = std::pair<const int32_t, int32_t>;

    virtual int32_t map(int32_t internal) const = 0;
    virtual void insert(int32_t internal, int32_t host) = 0;
    virtual Mapping find(int32_t internal) const = 0;
    virtual bool contains(int32_t internal) const = 0;
    virtual std::string text(int32_t host) const = 0;
    virtual ~StatusInterface() = default;
};
