// Property list bytes, parsed and decoded as the host describes a module from them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/core/PropertyList.h"

// Runs each decoder over every property whatever its key, so the decoders also meet data that was
// never meant for them. Their results are dropped; PropertyListError is the one expected way out,
// and any other exception ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const veltane::host::PropertyList list =
            veltane::host::ParsePropertyList(std::span<const uint8_t>(data, size));
        for (const veltane::host::PiplProperty& property : list.properties) {
            veltane::host::PascalStringOf(property);
            veltane::host::CStringOf(property);
            veltane::host::UInt32Of(property, 0);
            veltane::host::UInt32Of(property, 12);
            veltane::host::FourCharText(property.key);
        }
    } catch (const veltane::host::PropertyListError&) {
    }
    return 0;
}
