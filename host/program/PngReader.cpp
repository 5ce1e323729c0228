#include "host/program/PngReader.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/program/ImageBytes.h"

using veltane::host::Image8;

namespace {

uint8_t Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) {
        return uint8_t(left);
    }
    return uint8_t(toUp <= toUpLeft ? up : upLeft);
}

// One row from its filtered bytes; `prior` is the row above, already decoded (zeros for the
// first row), `step` the bytes of one pixel.
bool UnfilterRow(uint8_t filter, const uint8_t* in, const uint8_t* prior, uint8_t* out,
                 size_t bytes, size_t step) {
    switch (filter) {
    case 0:
        std::copy(in, in + bytes, out);
        return true;
    case 1:
        for (size_t i = 0; i < bytes; ++i) {
            out[i] = uint8_t(in[i] + (i >= step ? out[i - step] : 0));
        }
        return true;
    case 2:
        for (size_t i = 0; i < bytes; ++i) {
            out[i] = uint8_t(in[i] + prior[i]);
        }
        return true;
    case 3:
        for (size_t i = 0; i < bytes; ++i) {
            out[i] = uint8_t(in[i] + ((i >= step ? out[i - step] : 0) + prior[i]) / 2);
        }
        return true;
    case 4:
        for (size_t i = 0; i < step && i < bytes; ++i) {
            out[i] = uint8_t(in[i] + prior[i]); // Paeth of nothing on the left is the row above
        }
        for (size_t i = step; i < bytes; ++i) {
            out[i] = uint8_t(in[i] + Paeth(out[i - step], prior[i], prior[i - step]));
        }
        return true;
    default:
        return false;
    }
}

int32_t Channels(uint8_t colourType) {
    return colourType == 0 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : 4;
}

} // namespace

Image8 UnfilterPng(CheckedPng&& checked, const std::string& name) {
    const std::vector<uint8_t> rows = std::move(checked.rows);
    Image8 image(int32_t(checked.header.width), int32_t(checked.header.height),
                 Channels(checked.header.colourType));
    const size_t rowBytes = image.RowBytes();
    const size_t step = size_t(image.planes);
    const std::vector<uint8_t> zeros(rowBytes, 0);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* const in = rows.data() + size_t(y) * (rowBytes + 1);
        uint8_t* const out = image.pixels.data() + size_t(y) * rowBytes;
        const uint8_t* const prior = y == 0 ? zeros.data() : out - rowBytes;
        if (!UnfilterRow(in[0], in + 1, prior, out, rowBytes, step)) {
            image_bytes::Refuse(name, "PNG image data: row " + std::to_string(y + 1) +
                                          " has an invalid filter type " + std::to_string(in[0]));
        }
    }
    return image;
}
