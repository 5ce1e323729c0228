// A session observer that keeps a log of everything the module asked for and every call into
// it, for tests and tools that check what passed between the host and the module.
#pragma once

#include <vector>

#include "host/core/SessionObserver.h"

namespace veltane::host {

class CallRecorder final : public SessionObserver {
public:
    // Every request served or refused, in order, with its origin and result.
    const std::vector<RegionRequest>& Deliveries() const { return deliveries_; }
    std::vector<RegionRequest> AdvanceStateRequests() const; // the module's own calls only
    const std::vector<ProgressCall>& ProgressCalls() const { return progressCalls_; }
    const std::vector<PropertyCall>& PropertyCalls() const { return propertyCalls_; }
    const std::vector<DisplayCall>& DisplayCalls() const { return displayCalls_; }
    const std::vector<ModuleCall>& ModuleCalls() const { return moduleCalls_; }
    void Clear();

    void CallEnded(const ModuleCall& call) override { moduleCalls_.push_back(call); }
    void RequestServed(const RegionRequest& request, const ServedRegions*) override {
        deliveries_.push_back(request);
    }
    void ProgressReported(const ProgressCall& call) override { progressCalls_.push_back(call); }
    void PropertySet(const PropertyCall& call) override { propertyCalls_.push_back(call); }
    int16_t Displayed(const DisplayCall& call) override {
        displayCalls_.push_back(call);
        return 0;
    }

private:
    std::vector<RegionRequest> deliveries_;
    std::vector<ProgressCall> progressCalls_;
    std::vector<PropertyCall> propertyCalls_;
    std::vector<DisplayCall> displayCalls_;
    std::vector<ModuleCall> moduleCalls_;
};

} // namespace veltane::host
