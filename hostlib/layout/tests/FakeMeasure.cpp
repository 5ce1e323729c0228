#include "hostlib/layout/tests/FakeMeasure.h"

#include <fstream>
#include <sstream>

namespace layout::testing {

std::string LayoutSource(const std::string& name) {
    std::ifstream file(std::string(VELTANE_LAYOUT_RESOURCES) + "/" + name + ".exvw",
                       std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // The script follows the resource's two-byte mark; without the mark there is no script.
    const std::string resource = text.str();
    return resource.starts_with("\xFD\xFF") ? resource.substr(2) : std::string();
}

} // namespace layout::testing
