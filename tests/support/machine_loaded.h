// A test's machine description that does not load ends that test with the
// loader's message, before anything runs on a machine that is not there.
#pragma once

#include <stdexcept>
#include <string>

namespace testsupport {

// Thrown out of a fixture's helper, the failure ends the test it runs in
// and no other.
inline void StopUnlessLoaded(bool loaded, const std::string& error)
{
    if (!loaded) {
        throw std::runtime_error("the machine description did not load: " + error);
    }
}

}  // namespace testsupport
