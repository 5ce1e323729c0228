/*
 * Pins down how DescriptorForRun turns SmoothOptions into a Descriptor, with and without recorded
 * entries to start from. Each test compares the result with a descriptor built by hand, or checks
 * that it is empty. The expected descriptors are built in the order that the entries should have.
 */
#include "host/program/SmoothingTerms.h"

#include <gtest/gtest.h>

using veltane::host::Descriptor;

namespace {

TEST(KrfhostSmoothingTerms, EachOptionBecomesItsEntry) {
    SmoothOptions options;
    options.radius = 4.5;
    options.threshold = 12.0;
    options.quality = 15;
    options.mode = 1;
    EXPECT_EQ(DescriptorForRun(options, nullptr),
              Descriptor()
                  .AddDouble(FourCharCode("Rds "), 4.5)
                  .AddDouble(FourCharCode("Thsh"), 12.0)
                  .AddEnum(FourCharCode("VlQy"), FourCharCode("VlQy"), FourCharCode("VQMd"))
                  .AddEnum(FourCharCode("VlMd"), FourCharCode("VlMd"), FourCharCode("VMEg")));
}

// Options left at their defaults add no entry, so a run without options carries no made-up values.
TEST(KrfhostSmoothingTerms, NoOptionsIsAnEmptyDescriptor) {
    EXPECT_TRUE(DescriptorForRun(SmoothOptions{}, nullptr).entries.empty());
}

TEST(KrfhostSmoothingTerms, CodesOfQualityAndMode) {
    const std::pair<int16_t, const char*> qualities[] = {{5, "VQLw"}, {15, "VQMd"}, {40, "VQHg"}};
    for (const auto& [value, code] : qualities) {
        SmoothOptions options;
        options.quality = value;
        // Each code literal is four letters and a terminator, so the pointer is viewed as the
        // five-character array that FourCharCode is given elsewhere as a literal.
        EXPECT_EQ(DescriptorForRun(options, nullptr),
                  Descriptor().AddEnum(FourCharCode("VlQy"), FourCharCode("VlQy"),
                                       FourCharCode(*reinterpret_cast<const char(*)[5]>(code))))
            << value;
    }
    // Mode 0 is a set value and must yield VMNr; only an unset mode yields no entry.
    const std::pair<int16_t, const char*> modes[] = {{0, "VMNr"}, {1, "VMEg"}, {2, "VMOv"}};
    for (const auto& [value, code] : modes) {
        SmoothOptions options;
        options.mode = value;
        EXPECT_EQ(DescriptorForRun(options, nullptr),
                  Descriptor().AddEnum(FourCharCode("VlMd"), FourCharCode("VlMd"),
                                       FourCharCode(*reinterpret_cast<const char(*)[5]>(code))))
            << value;
    }
}

// The radius goes from 2.0 to 7.0 in second place, the unrelated Othr entry survives, and the new
// quality entry comes last.
TEST(KrfhostSmoothingTerms, OptionsReplaceRecordedEntriesInPlaceAndAddTheRest) {
    Descriptor recorded;
    recorded.AddEnum(FourCharCode("VlMd"), FourCharCode("VlMd"), FourCharCode("VMOv"))
        .AddDouble(FourCharCode("Rds "), 2.0)
        .AddBoolean(FourCharCode("Othr"), true);
    SmoothOptions options;
    options.radius = 7.0;
    options.quality = 40;
    EXPECT_EQ(DescriptorForRun(options, &recorded),
              Descriptor()
                  .AddEnum(FourCharCode("VlMd"), FourCharCode("VlMd"), FourCharCode("VMOv"))
                  .AddDouble(FourCharCode("Rds "), 7.0)
                  .AddBoolean(FourCharCode("Othr"), true)
                  .AddEnum(FourCharCode("VlQy"), FourCharCode("VlQy"), FourCharCode("VQHg")));
    EXPECT_EQ(DescriptorForRun(SmoothOptions{}, &recorded), recorded);
}

} // namespace
