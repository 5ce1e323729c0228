/*
 * Makes the data the end-to-end tests run on and reads back what they produce. Pictures are
 * generated in memory, encoded in the format their file name calls for and written as plain bytes;
 * reading goes the same way in reverse. The functions that alter a module load the built one,
 * overwrite bytes in place and write the result into a scratch folder, so the built file itself is
 * not changed. A file that cannot be opened ends in a std::runtime_error.
 */
#include "host/program/tests/Fixtures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>

#include <windows.h>

#include "host/program/ImageCodec.h"
#include "host/program/TextEncoding.h"
#include "host/program/tests/HostRunner.h"

using veltane::host::Image8;

// The process id keeps test programs running side by side apart, and the serial number keeps the
// folders of one process apart. Process ids are used again by the system, so a folder left by an
// earlier run is removed first.
ScratchFolder::ScratchFolder() {
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() /
            (L"krfhost-tests-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(serial++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

// The overload with an error code does not throw on a file that is still open. An exception
// leaving a destructor would end the whole test program.
ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::File(const std::string& name) const {
    return Utf8FromPath(path_ / PathFromUtf8(name));
}

// The order in which a directory is iterated is unspecified, so sorting is what lets two lists be
// compared. Subfolders are listed by name too, but not entered.
std::vector<std::string> ScratchFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(path_)) {
        names.push_back(Utf8FromPath(item.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// The size and a 64-bit FNV-1a hash of the bytes: short enough to read in a failure.
std::string Fingerprint(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte of 0x80 or more would be sign-extended and
        // change the upper bits of the hash.
        hash = (hash ^ uint8_t(byte)) * 1099511628211ull;
    }
    // The longest text is 20 digits, 8 characters of " bytes, ", 16 hex digits and the final zero:
    // 45 in all.
    char text[48];
    std::snprintf(text, sizeof text, "%zu bytes, %016llx", bytes.size(),
                  static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

// Two of these maps, taken before and after a run, differ if a file was added, removed or changed,
// or if an empty folder appeared. Paths are relative, so maps of different scratch folders can be
// compared as well.
std::map<std::string, std::string> ScratchFolder::Contents() const {
    std::map<std::string, std::string> contents;
    for (const auto& item : std::filesystem::recursive_directory_iterator(path_)) {
        const std::string name = Utf8FromPath(item.path().lexically_relative(path_));
        contents[name] =
            item.is_directory() ? "/" : Fingerprint(ReadBytes(Utf8FromPath(item.path())));
    }
    return contents;
}

// The same arguments give the same picture, so a test can call this again for its expected image
// instead of keeping the first one.
Image8 TestPicture(int32_t width, int32_t height, int32_t channels, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    Image8 image;
    image.width = width;
    image.height = height;
    image.planes = channels;
    image.pixels.resize(image.RowBytes() * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // At width 10 the bright side starts at x = 6 in row 0 and at x = 3 in row 6.
            const bool bright = 2 * x + y > width;
            for (int32_t c = 0; c < channels; ++c) {
                int value = bright ? 180 - 20 * c : 50 + 15 * c;
                // In channel 0 the dark side stays within 38 to 78 and the bright side within 168
                // to 208, so ramp and noise cannot hide the edge. Noise is drawn for alpha samples
                // too, though their value is replaced below.
                value += (x * 3) % 17 + noise(random);
                if (c == 3 || (channels == 2 && c == 1)) {
                    value = (x * 40 + y * 7) % 256; // alpha: a pattern of its own
                }
                // The clamp starts to matter at channel 9, where the bright base is 0 and noise
                // can take the value below it.
                image.pixels[size_t(y) * image.RowBytes() + size_t(x) * channels + c] =
                    uint8_t(std::clamp(value, 0, 255));
            }
        }
    }
    return image;
}

Image8 MaskImage(int32_t width, int32_t height, int32_t top, int32_t left, int32_t bottom,
                 int32_t right, uint8_t value, uint8_t background) {
    Image8 mask;
    mask.width = width;
    mask.height = height;
    mask.planes = 1;
    mask.pixels.assign(size_t(width) * height, background);
    // Bottom and right are exclusive: top 1 and bottom 3 fill rows 1 and 2. The rectangle has to
    // lie inside the mask, since the index is not checked.
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            mask.pixels[size_t(y) * width + x] = value;
        }
    }
    return mask;
}

void WriteBytes(const std::string& fileName, const std::string& bytes) {
    std::ofstream out(PathFromUtf8(fileName), std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + fileName);
    }
}

std::string ReadBytes(const std::string& fileName) {
    std::ifstream in(PathFromUtf8(fileName), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + fileName);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteImage(const Image8& image, const std::string& fileName) {
    // The file name has to end in a format the host writes, because the result is dereferenced
    // directly.
    const std::vector<uint8_t> bytes = EncodeImage(image, *OutputFormatOf(fileName));
    WriteBytes(fileName, std::string(bytes.begin(), bytes.end()));
}

Image8 ReadImage(const std::string& fileName) {
    const std::string bytes = ReadBytes(fileName);
    return DecodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                       *InputFormatOf(fileName), fileName);
}

Image8 ColourPlanes(const Image8& image) {
    // Four or five planes give 3, and two give 1, so grey with alpha becomes plain grey.
    const int32_t planes = image.planes >= 3 ? 3 : 1;
    Image8 colour(image.width, image.height, planes);
    for (size_t pixel = 0; pixel < size_t(image.width) * image.height; ++pixel) {
        for (int32_t plane = 0; plane < planes; ++plane) {
            colour.pixels[pixel * planes + plane] = image.pixels[pixel * image.planes + plane];
        }
    }
    return colour;
}

Image8 FirstPlanes(const Image8& image, int32_t planes) {
    Image8 first(image.width, image.height, planes);
    for (size_t pixel = 0; pixel < size_t(image.width) * image.height; ++pixel) {
        // `planes` must not exceed the image's own count, or the copy would run into the next
        // pixel.
        std::copy_n(image.pixels.begin() + ptrdiff_t(pixel * size_t(image.planes)), planes,
                    first.pixels.begin() + ptrdiff_t(pixel * size_t(planes)));
    }
    return first;
}

std::string PamFile(const Image8& image, const char* tupleType) {
    return "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " + std::to_string(image.height) +
           "\nDEPTH " + std::to_string(image.planes) + "\nMAXVAL 255\n" +
           (tupleType ? std::string("TUPLTYPE ") + tupleType + "\n" : "") + "ENDHDR\n" +
           std::string(image.pixels.begin(), image.pixels.end());
}

std::string PatchedModule(const ScratchFolder& folder, const std::string& name,
                          const char (&key)[5], const std::vector<uint8_t>& data,
                          const std::filesystem::path& from) {
    std::string bytes = Utf8FromPath(from.empty() ? BuiltProgramsFolder() / L"VELDRAN.KRF" : from);
    bytes = ReadBytes(bytes);
    // A property starts with its vendor and key, stored as little-endian codes.
    std::string header = "NVRK";
    // The key is put in back to front: a key "abcd" is searched for as "dcba" after the vendor.
    header += {key[3], key[2], key[1], key[0]};
    const size_t at = bytes.find(header);
    // A second match is refused like none at all, because the wrong place might be patched without
    // notice.
    if (at == std::string::npos || bytes.find(header, at + 1) != std::string::npos) {
        throw std::runtime_error(std::string("the module has no single '") + key + "' property");
    }
    // The data follows the 8 bytes searched for and 8 more, which are left as they are.
    const size_t dataAt = at + 16;
    std::copy(data.begin(), data.end(), bytes.begin() + std::ptrdiff_t(dataAt));
    const std::string file = folder.File(name);
    WriteBytes(file, bytes);
    return file;
}

std::string ModuleWithPropertyListSize(const ScratchFolder& folder, const std::string& name,
                                       uint32_t claimedSize) {
    std::string bytes = ReadBytes(Utf8FromPath(BuiltProgramsFolder() / L"VELDRAN.KRF"));
    // at() throws on an offset beyond the file. The bytes 0x80 0x3E read as 0x3E80, which is
    // 16000.
    const auto u16 = [&bytes](size_t at) {
        return uint32_t(uint8_t(bytes.at(at))) | uint32_t(uint8_t(bytes.at(at + 1))) << 8;
    };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // The data entry of PIPL 16000, found as the system finds it: the headers give the resource
    // directory's address, the section table where that address lies in the file, and the
    // directory's type, name and language levels lead to the entry.
    const size_t peAt = u32(0x3C);
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const size_t optionalAt = peAt + 24;
    const size_t sectionsAt = optionalAt + u16(peAt + 20);
    // The data directories start 96 bytes into the optional header of a 32-bit image (in a 64-bit
    // one it is 112). Each takes 8 bytes, and number 2 is the resources.
    const uint32_t resourcesAddress = u32(optionalAt + 96 + 2 * 8);
    size_t resourcesAt = std::string::npos;
    for (uint32_t section = 0; section < u16(peAt + 6); ++section) {
        const size_t at = sectionsAt + section * 40;
        const uint32_t address = u32(at + 12);
        if (resourcesAddress >= address && resourcesAddress < address + u32(at + 8)) {
            // Turns an address in memory into a file offset. With a section at 0x3000 stored at
            // 0x1200, the address 0x3010 is found at 0x1210.
            resourcesAt = u32(at + 20) + (resourcesAddress - address);
        }
    }
    if (resourcesAt == std::string::npos) {
        throw std::runtime_error("the module has no resource section");
    }
    // The entry of a directory whose name or id matches, as an offset in the resource section.
    const auto entryOf = [&](size_t directory, const std::function<bool(uint32_t)>& matches) {
        const size_t at = resourcesAt + directory;
        // A directory counts its named entries and its numbered ones separately; both kinds follow
        // its 16-byte header in one run.
        const uint32_t count = u16(at + 12) + u16(at + 14);
        for (uint32_t index = 0; index < count; ++index) {
            const size_t entryAt = at + 16 + index * 8;
            if (matches(u32(entryAt))) {
                return u32(entryAt + 4);
            }
        }
        throw std::runtime_error("the module's resource directory has no property list");
    };
    const auto namedPipl = [&](uint32_t key) {
        // The high bit marks a name; the other bits are the offset of a UTF-16 string that starts
        // with its length.
        if ((key & 0x80000000u) == 0) {
            return false;
        }
        const size_t nameAt = resourcesAt + (key & 0x7FFFFFFFu);
        std::string text;
        for (uint32_t i = 0; i < u16(nameAt); ++i) {
            text += char(u16(nameAt + 2 + 2 * i));
        }
        return text == "PIPL";
    };
    // Here the high bit says that the entry leads to another directory, and it has to go before
    // the rest is used as an offset.
    const uint32_t names = entryOf(0, namedPipl) & 0x7FFFFFFFu;
    const uint32_t languages =
        entryOf(names, [](uint32_t key) { return key == 16000; }) & 0x7FFFFFFFu;
    // The first language found will do. The entry starts with the data's address, and its size
    // comes 4 bytes later.
    const size_t entryAt = resourcesAt + entryOf(languages, [](uint32_t) { return true; }) + 4;
    for (int shift = 0; shift < 32; shift += 8) {
        // Low byte first: 0x1234 is written as 34 12 00 00. The list itself keeps its real length.
        bytes[entryAt + size_t(shift / 8)] = char(claimedSize >> shift);
    }
    const std::string file = folder.File(name);
    WriteBytes(file, bytes);
    return file;
}
