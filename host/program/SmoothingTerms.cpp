#include "host/program/SmoothingTerms.h"

#include <algorithm>

using veltane::host::Descriptor;
using veltane::host::DescriptorEntry;
using veltane::host::DescriptorValue;
using veltane::host::EnumValue;

namespace {

void Put(Descriptor& descriptor, uint32_t key, DescriptorValue value) {
    const auto existing =
        std::find_if(descriptor.entries.begin(), descriptor.entries.end(),
                     [key](const DescriptorEntry& entry) { return entry.key == key; });
    if (existing != descriptor.entries.end()) {
        existing->value = std::move(value);
    } else {
        descriptor.entries.push_back(DescriptorEntry{key, std::move(value)});
    }
}

} // namespace

uint32_t QualityCode(int16_t quality) {
    switch (quality) {
    case 15:
        return FourCharCode("VQMd");
    case 40:
        return FourCharCode("VQHg");
    default:
        return FourCharCode("VQLw");
    }
}

uint32_t ModeCode(int16_t mode) {
    switch (mode) {
    case 1:
        return FourCharCode("VMEg");
    case 2:
        return FourCharCode("VMOv");
    default:
        return FourCharCode("VMNr");
    }
}

Descriptor DescriptorForRun(const SmoothOptions& options, const Descriptor* recorded) {
    Descriptor descriptor = recorded != nullptr ? *recorded : Descriptor{};
    if (options.radius) {
        Put(descriptor, radiusKey, *options.radius);
    }
    if (options.threshold) {
        Put(descriptor, thresholdKey, *options.threshold);
    }
    if (options.quality) {
        Put(descriptor, qualityKey, EnumValue{qualityType, QualityCode(*options.quality)});
    }
    if (options.mode) {
        Put(descriptor, modeKey, EnumValue{modeType, ModeCode(*options.mode)});
    }
    return descriptor;
}
