/*
 * Turns the inflated rows of a checked PNG into an 8-bit image. UnfilterPng takes one of two ways:
 * a plain layout is unfiltered straight into the image's own memory, while other layouts go
 * through UnfilterAnyLayout. There UnfilterPass undoes the filters row by row, once for the whole
 * image or once for each Adam7 pass that has pixels, and PixelMaker spreads the samples into
 * pixels. Both ways share UnfilterRow, which needs the decoded row above, so rows must be handled
 * from top to bottom.
 */
#include "host/program/PngReader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "host/program/ImageBytes.h"

using veltane::host::Image8;

namespace {

// Picks the neighbour closest to left + up - upLeft. Ties go to left, then up, and that order must
// stay or the decoded bytes differ from the encoder's. With left 10, up 20 and upLeft 15 the
// estimate is 15, so upLeft is taken. The sums need int, as the estimate can fall below 0 or above
// 255.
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
    // Filters work on bytes, not samples, whatever the bit depth. The sums wrap modulo 256 through
    // the casts: 250 + 10 gives 4.
    switch (filter) {
    case 0:
        std::copy(in, in + bytes, out);
        return true;
    case 1:
        for (size_t i = 0; i < bytes; ++i) {
            // Reads bytes of this same row that are already decoded, so the loop must run from
            // left to right.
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
            // The two neighbours are added as int before halving, so nothing is lost above 255:
            // 255 and 254 give 254.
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

// Palette images fall under 4 here along with RGBA, so callers treat colour type 3 on their own
// where it matters.
int32_t Channels(uint8_t colourType) {
    return colourType == 0 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : 4;
}

// A palette pixel is stored as a single index, however many planes it becomes.
int32_t SamplesPerPixel(uint8_t colourType) {
    return colourType == 0 || colourType == 3 ? 1 : Channels(colourType);
}

// A 16-bit sample to 8 bits, to the nearest: round(v x 255 / 65535).
uint8_t Reduced(uint32_t sample) {
    // Adding 32767, just under half the divisor, makes the division round to the nearest: 128
    // gives 0 and 129 gives 1. The largest sum, 16744192, fits in 32 bits.
    return uint8_t((sample * 255 + 32767) / 65535);
}

// How the samples of a row become pixels of the image: every colour type and depth, palettes
// and transparent colours.
class PixelMaker {
public:
    // Keeps references to the palette and the name, so both must outlive the maker.
    PixelMaker(const CheckedPng& checked, const std::string& name)
        : header_(checked.header), name_(name), palette_(checked.palette),
          samples_(SamplesPerPixel(checked.header.colourType)) {
        const std::vector<uint8_t>& t = checked.transparency;
        switch (header_.colourType) {
        case 0: // one grey level of the image's depth is transparent
            // A chunk too short to hold the value is ignored, and the image gets no alpha plane.
            transparent_ = t.size() >= 2;
            if (transparent_) {
                // Kept at the image's own depth, because Make compares it with samples that are
                // not yet scaled.
                key_[0] = uint32_t(t[0] << 8 | t[1]);
            }
            break;
        case 2: // one colour
            transparent_ = t.size() >= 6;
            for (size_t i = 0; transparent_ && i < 3; ++i) {
                key_[i] = uint32_t(t[2 * i] << 8 | t[2 * i + 1]);
            }
            break;
        case 3: // an alpha for each palette entry in turn, the rest opaque
            transparent_ = !t.empty();
            // A full 256 entries, so any index of up to 8 bits has an alpha even when the chunk is
            // shorter than the palette.
            alphas_.assign(256, 255);
            std::copy(t.begin(), t.begin() + ptrdiff_t(std::min<size_t>(t.size(), 256)),
                      alphas_.begin());
            break;
        default: // types with alpha have no transparent colour
            break;
        }
        // Transparency adds one plane: grey becomes 2, RGB 4, and a palette image 4 instead of 3.
        planes_ = header_.colourType == 3 ? (transparent_ ? 4 : 3)
                                          : Channels(header_.colourType) + (transparent_ ? 1 : 0);
    }

    int32_t Planes() const { return planes_; }

    // The bytes of a row of `count` pixels.
    size_t RowBytes(uint32_t count) const {
        // Rounded up to whole bytes: 10 pixels of 1-bit grey take 2 bytes.
        return (size_t(count) * size_t(samples_) * header_.bitDepth + 7) / 8;
    }

    // The filtered step: bytes of a whole pixel, at least one.
    size_t Step() const { return std::max<size_t>(1, size_t(samples_) * header_.bitDepth / 8); }

    // Pixels of the unfiltered `row` (of pass row `y` in the image) into the image, from column
    // x0 on every dx-th.
    void Make(const uint8_t* row, uint32_t count, Image8& image, int32_t y, uint32_t x0,
              uint32_t dx) const {
        uint8_t* const out = image.Pixel(0, y);
        const uint32_t depth = header_.bitDepth;
        // The largest sample value, which serves both as the mask for packed samples and as the
        // divisor that scales them.
        const uint32_t most = (1u << std::min<uint32_t>(depth, 16)) - 1;
        const auto sample = [&](size_t index) -> uint32_t {
            if (depth == 8) {
                return row[index];
            }
            if (depth == 16) {
                return uint32_t(row[2 * index] << 8 | row[2 * index + 1]);
            }
            const size_t bit = index * depth;
            // The leftmost sample sits in the highest bits. At depth 2, index 1 starts at bit 2
            // and is shifted down by 8 - 2 - 2 = 4. Depths 1, 2 and 4 divide 8, so a sample does
            // not cross into the next byte.
            return uint32_t(row[bit / 8] >> (8 - depth - bit % 8)) & most;
        };
        // A sample to 8 bits: low depths scaled up to the full range, 16 bits rounded down.
        const auto level = [&](uint32_t value) -> uint8_t {
            // 16-bit samples go to the nearest level through Reduced; a 4-bit 7 becomes 7 x 255 /
            // 15 = 119.
            return depth == 8    ? uint8_t(value)
                   : depth == 16 ? Reduced(value)
                                 : uint8_t(value * 255 / most);
        };
        for (uint32_t i = 0; i < count; ++i) {
            // In the pass with x0 4 and dx 8, pixel 1 of the row lands in column 12 of the image.
            uint8_t* const pixel = out + size_t(x0 + i * dx) * size_t(planes_);
            const size_t first = size_t(i) * size_t(samples_);
            if (header_.colourType == 3) {
                const uint32_t index = sample(first);
                // The index comes from the image data and can exceed the palette, so it is tested
                // before the copy. The message counts rows and columns from 1.
                if (index >= palette_.size() / 3) {
                    image_bytes::Refuse(
                        name_, "PNG image data: palette index " + std::to_string(index) +
                                   " in row " + std::to_string(y + 1) + ", column " +
                                   std::to_string(x0 + i * dx + 1) + ", where the palette has " +
                                   std::to_string(palette_.size() / 3) + " entries");
                }
                std::copy_n(palette_.data() + 3 * index, 3, pixel);
                if (transparent_) {
                    pixel[3] = alphas_[index];
                }
                continue;
            }
            // Starts false when there is no transparent colour, which also keeps key_, with its
            // three entries, from being read at the fourth sample of RGBA.
            bool matches = transparent_;
            for (int32_t s = 0; s < samples_; ++s) {
                const uint32_t value = sample(first + size_t(s));
                pixel[s] = level(value);
                // Compares the unscaled value, so two 16-bit colours that reduce to the same 8
                // bits are still told apart.
                matches = matches && value == key_[size_t(s)];
            }
            if (transparent_) {
                pixel[samples_] = matches ? 0 : 255;
            }
        }
    }

private:
    PngHeader header_;
    const std::string& name_;
    const std::vector<uint8_t>& palette_;
    int32_t samples_;
    int32_t planes_ = 0;
    bool transparent_ = false;
    std::array<uint32_t, 3> key_{};
    std::vector<uint8_t> alphas_;
};

// Undoes the filters of `rows` rows of `rowBytes` each from `in` on, and makes each into pixels.
size_t UnfilterPass(const uint8_t* in, size_t available, uint32_t count, uint32_t rows,
                    const PixelMaker& maker, Image8& image, uint32_t x0, uint32_t dx, uint32_t y0,
                    uint32_t dy, const std::string& name) {
    const size_t rowBytes = maker.RowBytes(count);
    // Each pass starts from its own row of zeros, since Adam7 passes are filtered as separate
    // images.
    std::vector<uint8_t> prior(rowBytes, 0);
    std::vector<uint8_t> current(rowBytes, 0);
    for (uint32_t r = 0; r < rows; ++r) {
        const size_t at = size_t(r) * (rowBytes + 1);
        // Comes before the filter byte is read, and counts that byte with the row.
        if (at + rowBytes + 1 > available) {
            image_bytes::Refuse(name, "truncated: the PNG's image data ends early");
        }
        if (!UnfilterRow(in[at], in + at + 1, prior.data(), current.data(), rowBytes,
                         maker.Step())) {
            // Names the row of the whole image, not of the pass: y0 4, dy 8 and r 1 give row 13.
            image_bytes::Refuse(name, "PNG image data: row " + std::to_string(y0 + r * dy + 1) +
                                          " has an invalid filter type " + std::to_string(in[at]));
        }
        maker.Make(current.data(), count, image, int32_t(y0 + r * dy), x0, dx);
        // The row just decoded becomes the one above. The other buffer's old content does not
        // matter, as UnfilterRow overwrites all of it.
        std::swap(prior, current);
    }
    // The bytes used, filter bytes included, which tell the caller where the next pass starts.
    return size_t(rows) * (rowBytes + 1);
}

Image8 UnfilterAnyLayout(const CheckedPng& checked, const std::string& name) {
    const PixelMaker maker(checked, name);
    const PngHeader& header = checked.header;
    Image8 image(int32_t(header.width), int32_t(header.height), maker.Planes());
    const uint8_t* const data = checked.rows.data();
    const size_t size = checked.rows.size();
    if (header.interlace == 0) {
        UnfilterPass(data, size, header.width, header.height, maker, image, 0, 1, 0, 1, name);
        return image;
    }
    size_t at = 0;
    for (const auto& [x0, y0, dx, dy] : adam7Passes) {
        // Rounds up, and tests x0 first because the unsigned subtraction would wrap. With x0 4 and
        // dx 8, a width of 5 gives 1 column and a width of 4 gives none.
        const uint32_t columns = header.width > x0 ? (header.width - x0 + dx - 1) / dx : 0;
        const uint32_t rows = header.height > y0 ? (header.height - y0 + dy - 1) / dy : 0;
        // A pass without pixels has no bytes in the data, not even filter bytes, so the offset
        // must stay where it is.
        if (columns != 0 && rows != 0) {
            at += UnfilterPass(data + at, size - at, columns, rows, maker, image, x0, dx, y0, dy,
                               name);
        }
    }
    return image;
}

} // namespace

// True when UnfilterPng would round the samples, since its result has 8 bits each.
bool HasWideSamples(const CheckedPng& checked) {
    return checked.header.bitDepth == 16;
}

// Uses up `checked`, whose rows must have been kept by CheckPng with keepData. The plain path
// relies on that check for their length and does not test it again.
Image8 UnfilterPng(CheckedPng&& checked, const std::string& name) {
    if (!checked.plain) {
        // Moved into a local that outlives the PixelMaker, which refers to its palette, and that
        // frees the rows on return.
        const CheckedPng kept = std::move(checked);
        return UnfilterAnyLayout(kept, name);
    }
    const std::vector<uint8_t> rows = std::move(checked.rows);
    Image8 image(int32_t(checked.header.width), int32_t(checked.header.height),
                 Channels(checked.header.colourType));
    const size_t rowBytes = image.RowBytes();
    // Plain samples are one byte each, so a pixel has as many bytes as planes.
    const size_t step = size_t(image.planes);
    const std::vector<uint8_t> zeros(rowBytes, 0);
    for (int32_t y = 0; y < image.height; ++y) {
        // Input rows are one byte longer than image rows, for the filter byte.
        const uint8_t* const in = rows.data() + size_t(y) * (rowBytes + 1);
        uint8_t* const out = image.pixels.data() + size_t(y) * rowBytes;
        // The row above is read from the image itself, where it is already decoded, so no row
        // buffers are needed.
        const uint8_t* const prior = y == 0 ? zeros.data() : out - rowBytes;
        if (!UnfilterRow(in[0], in + 1, prior, out, rowBytes, step)) {
            image_bytes::Refuse(name, "PNG image data: row " + std::to_string(y + 1) +
                                          " has an invalid filter type " + std::to_string(in[0]));
        }
    }
    return image;
}
