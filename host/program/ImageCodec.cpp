/*
 * Turns the bytes of an image file into an Image8 and back, with the format chosen from the file
 * name's extension. Decoding tests signature, declared size and memory need before any pixels are
 * decoded, then takes one of three paths: PNM and PNG go to their own readers, a JPEG is tried in
 * strips, and what remains goes to the stb library through callbacks that notice when the data
 * runs out. Encoding first settles what kind of planes the image has and whether the format can
 * hold them. Failures are thrown as JobError.
 */
#include "host/program/ImageCodec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>

#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "host/program/ExifOrientation.h"
#include "host/program/ImageHeaders.h"
#include "host/program/JobError.h"
#include "host/program/JpegEncoder.h"
#include "host/program/JpegStrips.h"
#include "host/program/ParallelStrips.h"
#include "host/program/PngChecks.h"
#include "host/program/PngReader.h"
#include "host/program/PngWriter.h"
#include "host/program/PnmFormat.h"

using veltane::host::Image8;

// In the library's own translation unit.
void ClearImageLibraryFailure();

namespace {

// The extension with its dot, in lower case: "a.PNG" gives ".png". A name without one gives an
// empty string, which matches no format.
std::string LowerExtension(const std::string& fileName) {
    std::string extension = std::filesystem::path(fileName).extension().string();
    // The character is taken as unsigned because tolower is undefined for negative values other
    // than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Compares only the leading bytes, so a match does not mean that the rest is sound. The TGA case
// calls back for the other four formats, none of which calls further.
bool LooksLike(std::span<const uint8_t> bytes, ImageFormat format) {
    switch (format) {
    case ImageFormat::png:
        return StartsWith(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    case ImageFormat::bmp:
        return StartsWith(bytes, {'B', 'M'});
    case ImageFormat::jpeg:
        return StartsWith(bytes, {0xFF, 0xD8, 0xFF});
    case ImageFormat::pnm:
        return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7';
    case ImageFormat::tga:
        // No signature: anything that carries another format's signature is not a TGA file.
        return !LooksLike(bytes, ImageFormat::png) && !LooksLike(bytes, ImageFormat::bmp) &&
               !LooksLike(bytes, ImageFormat::jpeg) && !LooksLike(bytes, ImageFormat::pnm);
    }
    return false;
}

// The decoder's reads over the file's bytes. A read wanted past the end means the data stopped
// before the decoder was done, where reading from memory would have handed it zeros.
struct BoundedReader {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    bool ranDry = false;
};

// Hands over what is left, up to `size`. A short read is not yet a failure; only a read that finds
// nothing at all sets ranDry.
int ReadBounded(void* context, char* out, int size) {
    auto* const reader = static_cast<BoundedReader*>(context);
    const size_t count = std::min(size_t(size), reader->bytes.size() - reader->at);
    if (count == 0 && size > 0) {
        reader->ranDry = true;
    }
    std::memcpy(out, reader->bytes.data() + reader->at, count);
    reader->at += count;
    return int(count);
}

void SkipBounded(void* context, int count) {
    auto* const reader = static_cast<BoundedReader*>(context);
    if (count < 0) {
        // The library skips by a negative count to give bytes back; the position stops at the
        // start. Widening to 64 bits first keeps the negation from overflowing.
        reader->at -= std::min(size_t(-int64_t(count)), reader->at);
    } else {
        // The position never passes the end, which ReadBounded relies on when it subtracts it from
        // the size.
        reader->at += std::min(size_t(count), reader->bytes.size() - reader->at);
    }
}

int AtEndBounded(void* context) {
    const auto* const reader = static_cast<const BoundedReader*>(context);
    return reader->at >= reader->bytes.size();
}

const stbi_io_callbacks boundedCallbacks = {&ReadBounded, &SkipBounded, &AtEndBounded};

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

// The writers call this repeatedly for one image, so each piece goes behind the earlier ones.
void AppendBytes(void* context, void* data, int size) {
    auto* const out = static_cast<std::vector<uint8_t>*>(context);
    const auto* const bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// The checks of a JPEG's data, and its strips decoded at the same time: each strip once the
// walk has passed its rows. Null where the strips cannot be had; the checks have passed then.
std::optional<Image8> CheckAndDecodeJpegInStrips(std::span<const uint8_t> bytes,
                                                 const DeclaredImage& declared,
                                                 const std::string& name) {
    JpegRowStarts rows;
    // The task refers to `rows`, a local of this function, so it must have finished before the
    // function is left: get() waits for it on success, wait() on failure.
    std::future<std::optional<Image8>> strips =
        StartAside([bytes, &rows] { return DecodeJpegInStrips(bytes, &rows); });
    try {
        CheckImageData(bytes, ImageFormat::jpeg, declared, name, &rows);
        rows.progress.End(true, false); // where the walk has not ended it
    } catch (...) {
        // Ended before the wait, so that the decoding, which follows the walk's progress, learns
        // that no more rows will come.
        rows.progress.End(false, false);
        // Unlike get(), wait() does not rethrow what the task threw, so the caller sees the error
        // of the checks.
        strips.wait();
        throw;
    }
    return strips.get();
}

} // namespace

// Accepts more names than OutputFormatOf: .ppm, .pgm, .pbm and .pnm can be read but not written,
// while .pam serves both ways.
std::optional<ImageFormat> InputFormatOf(const std::string& fileName) {
    const std::string extension = LowerExtension(fileName);
    if (extension == ".ppm" || extension == ".pgm" || extension == ".pbm" || extension == ".pnm" ||
        extension == ".pam") {
        return ImageFormat::pnm;
    }
    return OutputFormatOf(fileName);
}

std::optional<ImageFormat> OutputFormatOf(const std::string& fileName) {
    const std::string extension = LowerExtension(fileName);
    if (extension == ".png") {
        return ImageFormat::png;
    }
    if (extension == ".bmp") {
        return ImageFormat::bmp;
    }
    if (extension == ".tga") {
        return ImageFormat::tga;
    }
    if (extension == ".jpg" || extension == ".jpeg") {
        return ImageFormat::jpeg;
    }
    if (extension == ".pam") {
        return ImageFormat::pnm;
    }
    return std::nullopt;
}

const char* FormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::png:
        return "PNG";
    case ImageFormat::bmp:
        return "BMP";
    case ImageFormat::tga:
        return "TGA";
    case ImageFormat::jpeg:
        return "JPEG";
    case ImageFormat::pnm:
        return "PPM/PGM";
    }
    return "?";
}

// The tests run from cheap to costly, and each relies on those before it: the header is read only
// once the signature fits, and memory is worked out only for sides within the limit. `notes` may
// be null, and is filled only for PNM and PNG.
Image8 DecodeImage(std::span<const uint8_t> bytes, ImageFormat format, const std::string& name,
                   DecodeNotes* notes) {
    if (bytes.empty()) {
        throw JobError(name + " is empty");
    }
    // The library takes the length as an int, so this keeps the cast further down exact.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        throw JobError(name + " is too large to read");
    }
    if (!LooksLike(bytes, format)) {
        throw JobError(name + " is not a " + std::string(FormatName(format)) + " file");
    }
    const DeclaredImage declared = ReadDeclaredImage(bytes, format, name);
    const std::string size =
        std::to_string(declared.width) + " x " + std::to_string(declared.height) + " pixels";
    if (declared.width < 1 || declared.height < 1) {
        throw JobError("cannot read " + name + ": its header declares " + size);
    }
    if (declared.width > maximumImageSide || declared.height > maximumImageSide) {
        throw JobError(name + " is " + size +
                       "; the host takes images of at most 32767 pixels each way");
    }
    // Multiplied in 64 bits: 32767 x 32767 pixels with 4 channels need 4294705156 bytes, more than
    // a signed 32-bit number holds.
    const uint64_t pixelBytes =
        uint64_t(declared.width) * uint64_t(declared.height) * uint64_t(declared.channels);
    if (pixelBytes > maximumImageBytes) {
        throw JobError(name + " is too large for the host's memory: " + size + " with " +
                       std::to_string(declared.channels) + " channels need " +
                       std::to_string(pixelBytes) + " bytes, the host holds images of at most " +
                       std::to_string(maximumImageBytes) + " bytes");
    }
    if (format == ImageFormat::pnm) {
        bool reduced = false;
        std::optional<PlaneKind> planeKind;
        Image8 image = DecodePnm(bytes, name, reduced, &planeKind);
        if (notes != nullptr) {
            notes->reducedTo8Bits = reduced;
            notes->planeKind = planeKind;
        }
        return image;
    }
    if (format == ImageFormat::png) {
        // Every layout read here, from image data inflated once for the checks and the pixels.
        CheckedPng checked = CheckPng(bytes, name, true);
        if (notes != nullptr) {
            // Asked before the move below hands the checked data on.
            notes->reducedFrom16Bits = HasWideSamples(checked);
        }
        return UnfilterPng(std::move(checked), name);
    }
    const auto* const data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    if (stbi_is_16_bit_from_memory(data, length)) {
        throw JobError(name + " has 16-bit samples; the host takes 8-bit images only");
    }
    if (format == ImageFormat::jpeg) {
        // Without strips the JPEG goes on to the library below; its checks have passed by then and
        // are not repeated.
        if (std::optional<Image8> image = CheckAndDecodeJpegInStrips(bytes, declared, name)) {
            return Oriented(std::move(*image), JpegOrientation(bytes));
        }
    } else {
        CheckImageData(bytes, format, declared, name);
    }

    BoundedReader reader{bytes};
    // The library remembers its last failure between calls; cleared, the reason read below cannot
    // stem from an earlier image.
    ClearImageLibraryFailure();
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, StbFree> pixels(
        stbi_load_from_callbacks(&boundedCallbacks, &reader, &width, &height, &channels,
                                 // The header says whether a BMP's fourth byte is alpha.
                                 format == ImageFormat::bmp ? declared.channels : 0));
    // Tested before the pixels, since the library can return an image even though its data stopped
    // early.
    if (reader.ranDry) {
        throw JobError("cannot read " + name + ": truncated: the " + FormatName(format) +
                       " data ends early");
    }
    if (!pixels) {
        const char* const reason = stbi_failure_reason();
        throw JobError("cannot read " + name + ": " +
                       (reason != nullptr && *reason != 0 ? reason : "damaged image data"));
    }
    if (format == ImageFormat::bmp) {
        // The library reports the channels it found in the file, not those it was asked to
        // deliver, so the count requested above is the one that describes the buffer.
        channels = declared.channels;
    }
    if (channels < 1 || channels > 4 || width < 1 || height < 1) {
        throw JobError(name + " has a layout the host does not support");
    }
    Image8 image;
    image.width = width;
    image.height = height;
    image.planes = channels;
    // Copied, because the library's buffer is freed when `pixels` goes out of scope.
    image.pixels.assign(pixels.get(), pixels.get() + image.RowBytes() * height);
    if (format == ImageFormat::jpeg) {
        // The library ignores the EXIF orientation, so this path turns the image just as the
        // strips path does.
        image = Oriented(std::move(image), JpegOrientation(bytes));
    }
    return image;
}

namespace {

// BMP has no grey with alpha: the grey goes into each colour of a 32-bit pixel, the alpha beside.
Image8 RgbaOfGreyAlpha(const Image8& image) {
    Image8 rgba;
    rgba.width = image.width;
    rgba.height = image.height;
    rgba.planes = 4;
    rgba.pixels.resize(rgba.RowBytes() * size_t(rgba.height));
    for (size_t pixel = 0; pixel < size_t(image.width) * size_t(image.height); ++pixel) {
        const uint8_t grey = image.pixels[pixel * 2];
        uint8_t* const out = rgba.pixels.data() + pixel * 4;
        // Grey 200 with alpha 128 becomes 200, 200, 200, 128.
        out[0] = out[1] = out[2] = grey;
        out[3] = image.pixels[pixel * 2 + 1];
    }
    return rgba;
}

} // namespace

bool FormatHolds(ImageFormat format, PlaneKind kind) {
    return format == ImageFormat::pnm || kind == PlaneKind::grey || kind == PlaneKind::rgb;
}

std::vector<uint8_t> EncodeImage(const Image8& image, ImageFormat format,
                                 std::optional<PlaneKind> kind) {
    // Without a kind, planes are what their count makes them, as reading takes them.
    const PlaneKind planes = kind.value_or(image.planes <= 2   ? PlaneKind::grey
                                           : image.planes <= 4 ? PlaneKind::rgb
                                                               : PlaneKind::multichannel);
    // Five planes or more without a kind count as multichannel, so only PNM takes them.
    if (!FormatHolds(format, planes)) {
        throw JobError(std::string(FormatName(format)) + " holds grey and RGB images only, not " +
                       TraitsOf(planes).words + " planes");
    }
    if (format == ImageFormat::pnm) {
        const int32_t colour = TraitsOf(planes).colourPlanes;
        // Exactly one plane beyond the kind's colours is alpha: with three colour planes, a
        // fourth. A kind with no fixed number of colours, given as 0, never gets the flag.
        return EncodePam(image, TupleTypeOf(planes, colour != 0 && image.planes == colour + 1));
    }
    if (format == ImageFormat::bmp && image.planes == 2) {
        // The converted image has four planes, so the second call takes it as RGB and does not
        // come back here.
        return EncodeImage(RgbaOfGreyAlpha(image), format);
    }
    std::vector<uint8_t> out;
    if (format == ImageFormat::png) {
        out = EncodePng(image);
    } else if (format == ImageFormat::jpeg) {
        out = EncodeJpeg(image, jpegQuality);
    } else if (format == ImageFormat::bmp || format == ImageFormat::tga) {
        // The writers hand over a few bytes at a time; room for the uncompressed image (and its
        // headers and row padding) up front spares the copies of a growing buffer.
        out.reserve(image.pixels.size() + size_t(image.height) * 4 + 1024);
        const auto write =
            format == ImageFormat::bmp ? stbi_write_bmp_to_func : stbi_write_tga_to_func;
        if (!write(AppendBytes, &out, image.width, image.height, image.planes,
                   image.pixels.data())) {
            // A writer may have appended bytes before it failed; emptying the buffer lets the test
            // below catch that too.
            out.clear();
        }
    }
    // An empty result stands for failure, whichever encoder was used.
    if (out.empty()) {
        throw JobError(std::string("cannot encode the image as ") + FormatName(format));
    }
    return out;
}
