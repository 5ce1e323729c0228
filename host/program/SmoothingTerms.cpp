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

Descriptor DescriptorForRun(const SmoothOptions& options, const Descriptor* recorded) {
    Descriptor descriptor = recorded != nullptr ? *recorded : Descriptor{};
    if (options.radius) {
        Put(descriptor, radiusKey, *options.radius);
    }
    if (options.threshold) {
        Put(descriptor, thresholdKey, *options.threshold);
    }
    if (options.quality) {
        Put(descriptor, qualityKey, EnumValue{qualityEnumType, CodeFromQuality(*options.quality)});
    }
    if (options.mode) {
        Put(descriptor, modeKey, EnumValue{modeEnumType, CodeFromMode(*options.mode)});
    }
    return descriptor;
}
