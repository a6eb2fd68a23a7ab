#pragma once

// Whether the system models that "dependency.xml" of the current directory
// lists (componentdependencies/dependent_hardware/platforms/platform, by
// their model attribute) include the computer's: 1 when one matches, or when
// the file is absent, does not load or has no top element; else 0.
int SystemModelDependencySatisfied();
