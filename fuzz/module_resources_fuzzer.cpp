// A module file's resource directory, walked for the property list and the terminology.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/core/ModuleResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    try {
        for (const auto& [type, id] : {std::pair{"PIPL", 16000}, std::pair{"AETE", 128}}) {
            if (const auto found = veltane::host::FindModuleResource(file, type, uint16_t(id))) {
                // Every byte of what was found must lie inside the file.
                volatile uint8_t sum = 0;
                for (const uint8_t byte : *found) {
                    sum = uint8_t(sum + byte);
                }
                if (!found->empty() &&
                    (found->data() < data || found->data() + found->size() > data + size)) {
                    __builtin_trap();
                }
            }
        }
    } catch (const veltane::host::ModuleFileError&) {
    }
    return 0;
}
