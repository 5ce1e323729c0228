/*
 * Forwards a value to the host, testing the suite pointer before it reads the setter inside.
 */
#include "dialog/WatchProperty.h"

#include "contract/HostRecord.h"
#include "contract/Vocabulary.h"

void SetWatchProperty(const HostFilterRecord* record, int32_t value) {
    const HostPropertySuite* suite = record->propertySuite;
    if (suite != nullptr && suite->setProperty != nullptr) {
        suite->setProperty(moduleVendorCode, dialogWatchKey, 0, value, nullptr);
    }
}
