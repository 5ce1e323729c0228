// A font of fixed proportions: every character 6 pixels wide, the widest 11, lines 13 high.
#pragma once

#include <string>

#include "hostlib/layout/LayoutArrangement.h"

namespace layout::testing {

class FakeMeasure : public TextMeasure {
public:
    int32_t TextWidth(std::string_view shownText) const override {
        return int32_t(shownText.size()) * 6;
    }
    int32_t MaxCharWidth() const override { return 11; }
    int32_t LineHeight() const override { return 13; }
};

// The script of one of the module's layouts (resources/layouts/NAME.layout) with its ids filled
// in, as the resource generator writes it.
std::string LayoutSource(const std::string& name);

} // namespace layout::testing
