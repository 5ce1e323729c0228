#include "hostlib/layout/tests/FakeMeasure.h"

#include <fstream>
#include <sstream>

namespace layout::testing {

std::string LayoutSource(const std::string& name) {
    std::ifstream file(std::string(VELTANE_LAYOUT_SOURCES) + "/" + name + ".layout",
                       std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace layout::testing
