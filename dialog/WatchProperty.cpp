#include "dialog/WatchProperty.h"

#include "contract/HostRecord.h"

namespace {

constexpr uint32_t moduleSignature = 0x4B52564E; // 'KRVN'
constexpr uint32_t watchKey = 0x77746368;        // 'wtch'

} // namespace

void SetWatchProperty(const HostFilterRecord* record, int32_t value) {
    const HostPropertySuite* suite = record->propertySuite;
    if (suite != nullptr && suite->setProperty != nullptr) {
        suite->setProperty(moduleSignature, watchKey, 0, value, nullptr);
    }
}
