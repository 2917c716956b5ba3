/*
 * Filters a copy of the process environment, appends the variables that were given values, and
 * lends the strings' buffers out as a char* array, so the string vector must outlive that array
 * and stay unchanged.
 */
#include "exec_strings.h"

#include <unistd.h>  // environ

namespace test_support {

std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        bool changed = false;
        // The "=" in the prefix keeps a change to HOME from also dropping HOMEDIR.
        for (const auto& change : changes)
            changed = changed || variable.rfind(change.first + "=", 0) == 0;
        if (!changed) result.push_back(variable);
    }
    for (const auto& [name, value] : changes)
        if (value) result.push_back(name + "=" + *value);
    return result;
}

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace test_support
