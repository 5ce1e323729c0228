// A session observer that makes one of the module's display calls fail: the nth call from when
// it was armed is painted as usual and answers the chosen code. The way to see that a module
// takes a host whose display fails.
#pragma once

#include "host/core/SessionObserver.h"

namespace veltane::host {

class DisplayFailure final : public SessionObserver {
public:
    // The nth display call from now (1: the next one) answers `code`, once. Arming again
    // replaces the earlier switch; 0 or less switches it off.
    void Arm(int32_t nth, int16_t code);

    int16_t Displayed(const DisplayCall& call) override;

    // Whether the armed call has come and answered its code.
    bool Fired() const { return fired_; }

private:
    int32_t callsUntilFailure_ = 0;
    int16_t code_ = 0;
    bool fired_ = false;
};

} // namespace veltane::host
