// The preview's geometry in image coordinates and preview pixels: where the view sits in the
// image, how many preview pixels it covers, and where it sits in the preview area. Pure
// functions, shared by the module's preview state and the benchmarks.
#pragma once

#include <cstdint>

// Top, left, bottom, right in image coordinates; bottom and right exclusive.
struct PreviewRect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;

    bool operator==(const PreviewRect&) const = default;
};

enum ViewScaling : int16_t {
    viewScalingMagnify = 0,
    viewScalingReduce = 1,
};

// Each image pixel a block of M x M preview pixels: the margin of the preview buffers.
constexpr int32_t largestMagnification = 16;

// The view of extent width x height centred on (centreX, centreY), kept inside the image
// without losing extent where the image allows, and trimmed to a multiple of the reduction.
PreviewRect CentredView(int32_t centreX, int32_t centreY, int32_t width, int32_t height,
                        int32_t imageWidth, int32_t imageHeight, int32_t reduction);

// The centre of a view, halving toward zero.
int32_t CentreOf(int32_t low, int32_t high);

struct ViewPixelSize {
    int16_t width;
    int16_t height;
};

// The view's size in preview pixels; products and quotients are kept to 16 bits.
ViewPixelSize ViewPixelsOf(const PreviewRect& view, ViewScaling scaling, int32_t magnification,
                           int32_t reduction);

// Bytes of one view row in the image buffer, kept to 16 bits.
int16_t ViewRowBytes(int16_t planes, int16_t viewPixelWidth);

// The reduction at which the whole image fits the preview area.
int32_t MaxReductionFor(int32_t imageWidth, int32_t imageHeight, int16_t previewWidth,
                        int16_t previewHeight);

// How far a view smaller than the area is moved in to centre it; 0 for a larger view.
int16_t CentringOffset(int16_t areaSize, int16_t viewSize);

// The part of `inner` inside `outer`, or four zeros when they do not meet.
PreviewRect IntersectionOf(const PreviewRect& outer, const PreviewRect& inner);
bool IsEmptyRect(const PreviewRect& rect);

// Bytes of the image buffer: every view at every zoom fits it. The row size is a 16-bit value.
int32_t PreviewImageBufferSize(int16_t previewWidth, int16_t previewHeight, int16_t planes);
