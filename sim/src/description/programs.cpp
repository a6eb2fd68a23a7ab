/*
 * Reads the "programs" object into machine.programs, in member order. Each member is keyed by a
 * full path and gives an exit code and a run time. Paths are checked against the machine's
 * described drives, and a path is refused if it repeats another without regard to case.
 */
#include <set>

#include "../ascii.h"
#include "sections.h"

namespace sim::description {

void readPrograms(const Value& programs, Machine& machine) {
    programs.object([&](Object& paths) {
        std::set<std::string> seen;
        paths.each([&](const std::string& path, const Value& value) {
            // A path needs a drive letter, ":\" and at least one more character, as in "C:\a". The
            // letter must also name a drive the machine already has, so the drives have to be read
            // before the programs.
            if (path.size() < 4 || path[1] != ':' || path[2] != '\\' || machine.drive(path[0]) == nullptr) {
                value.fail("a program is named by its full path on a described drive");
            }
            // Paths are compared through asciiUpper, so "C:\A.EXE" and "c:\a.exe" count as the
            // same program.
            if (!seen.insert(asciiUpper(path)).second) {
                value.fail("the program is described twice");
            }
            Program program{path};
            value.object([&](Object& o) {
                o.field("exitCode", program.exitCode);
                o.field("runMilliseconds", program.runMilliseconds);
            });
            machine.programs.push_back(std::move(program));
        });
    });
}

} // namespace sim::description
