// Argument and environment arrays for execve(), built before fork so the
// child only has to call it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Environment changes: a value sets the variable, nullopt removes it.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Our own environment with the changes applied, as "NAME=value" strings.
std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes);

// The strings' buffers, ending in the null pointer execve() expects.
std::vector<char*> PointersTo(std::vector<std::string>& strings);

}  // namespace test_support
