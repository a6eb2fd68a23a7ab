#pragma once
// What a re-enumeration tells the discover and read operations it runs: the
// pass (1 top-down, 2 bottom-up), a few named text parameters, such as the
// identity of the device on which the re-enumeration was started, and what
// its operations found that others of the same run read again.

#include <string>

#include "velk/core/Map.h"
#include "velk/core/SharedPtr.h"

namespace Core {

class ReenumerateContext {
public:
    // What one operation found that another of the same pass reads again,
    // kept by name for the life of the pass.
    class PassResult {
    public:
        virtual ~PassResult();
    };

    explicit ReenumerateContext(int phase);

    void SetPhase(int phase);
    int GetPhase() const;
    bool IsBottomUp() const;

    // Sets (inserting when absent) the parameter's text.
    void SetParameter(const std::string& name, const std::string& text);
    // Empty text when the parameter is absent.
    std::string GetParameter(const std::string& name);
    bool HasParameter(const std::string& name);

    // Keeps (replacing) the result under the name; null for a name without one.
    void SetPassResult(const std::string& name, const Common::shared_ptr<PassResult>& result);
    Common::shared_ptr<PassResult> GetPassResult(const std::string& name);

private:
    int phase_;
    Common::map<std::string, std::string> parameters_;
    Common::map<std::string, Common::shared_ptr<PassResult>> passResults_;
};

// What an operation holds outside a re-enumeration run: phase 1, no
// parameters; created when the library is loaded.
Common::shared_ptr<ReenumerateContext> GetDefaultReenumerateContext();

}  // namespace Core
