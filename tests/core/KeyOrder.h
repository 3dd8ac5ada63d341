#pragma once
// The order in which a section's keys stand in an INI file, for tests of write order.

#include <sstream>
#include <string>
#include <vector>

#include "MGeneric.h"
#include "support/TestSupport.h"

namespace keyorder {

// The key names of one section, in file order.
inline std::vector<std::string> KeysOf(const std::string& file, const std::string& section)
{
    std::vector<std::string> keys;
    std::istringstream in(testsupport::ReadFile(file));
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inside = MGeneric::SameText(line.substr(1, line.find(']') - 1), section);
        } else if (inside && line.find('=') != std::string::npos) {
            keys.push_back(line.substr(0, line.find_first_of(" =")));
        }
    }
    return keys;
}

}  // namespace keyorder
