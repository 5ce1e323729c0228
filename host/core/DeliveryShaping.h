// A session observer that has every delivered buffer laid out as a host with its own memory
// layout would: rows longer than their pixels, and each buffer at a chosen distance from a
// 64-byte boundary. A module that honours the row strides and assumes no alignment filters the
// same bytes whatever the shape.
#pragma once

#include "host/core/SessionObserver.h"

namespace veltane::host {

class DeliveryShaping final : public SessionObserver {
public:
    explicit DeliveryShaping(DeliveryShape shape) : shape_(shape) {}

    void ShapeDelivery(const RegionRequest& /*request*/, DeliveryShape& shape) override {
        shape = shape_;
    }

private:
    DeliveryShape shape_;
};

} // namespace veltane::host
