#pragma once
// What a re-enumeration tells the discover and read operations it runs: the
// pass (1 top-down, 2 bottom-up) and a few named text parameters, such as the
// identity of the device on which the re-enumeration was started.

#include <string>

#include "velk/core/Map.h"
#include "velk/core/SharedPtr.h"

namespace Core {

class ReenumerateContext {
public:
    explicit ReenumerateContext(int phase);

    void SetPhase(int phase);
    int GetPhase() const;
    bool IsBottomUp() const;

    // Sets (inserting when absent) the parameter's text.
    void SetParameter(const std::string& name, const std::string& text);
    // Empty text when the parameter is absent.
    std::string GetParameter(const std::string& name);
    bool HasParameter(const std::string& name);

private:
    int phase_;
    Common::map<std::string, std::string> parameters_;
};

// What an operation holds outside a re-enumeration run: phase 1, no
// parameters; created when the library is loaded.
Common::shared_ptr<ReenumerateContext> GetDefaultReenumerateContext();

}  // namespace Core
