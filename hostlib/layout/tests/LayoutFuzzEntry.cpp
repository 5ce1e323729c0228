// The parser, the arithmetic and the template builder on raw bytes: the entry a libFuzzer build
// links (clang -fsanitize=fuzzer), and what the fuzz-style test calls for every mutated script.
#include <cstddef>
#include <cstdint>

#include "hostlib/layout/DialogTemplate.h"
#include "hostlib/layout/tests/FakeMeasure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto layout = layout::ParseLayoutResource(data, size);
    if (!layout) {
        return 0;
    }
    const layout::testing::FakeMeasure measure;
    const auto arrangement = layout::ArrangeLayout(*layout, measure);
    if (arrangement) {
        layout::BuildDialogTemplate(*arrangement, {u"MS Shell Dlg", 8, 6, 13},
                                    {u"Slider", u"Placement"});
    }
    return 0;
}
