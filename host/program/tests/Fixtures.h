// Small images and folders that the end-to-end tests make for themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/core/HostImage.h"

// A fresh, empty folder that is removed with everything in it when the fixture goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The path of a file in the folder, as UTF-8 for krfhost's command line.
    std::string File(const std::string& name) const;
    const std::filesystem::path& Path() const { return path_; }
    // The names of the files now in the folder, sorted.
    std::vector<std::string> Names() const;
    // Everything below the folder: each file's path with its size and a hash of its bytes, each
    // folder's path with "/".
    std::map<std::string, std::string> Contents() const;

private:
    std::filesystem::path path_;
};

// A photograph-like test image: two flat areas split by a slanted edge, a ramp, and noise, so
// that smoothing, edges and both kinds of pixel show in a few dozen pixels.
veltane::host::Image8 TestPicture(int32_t width, int32_t height, int32_t channels,
                                  uint32_t seed = 1);

// A grey mask of the given size, all `background`, with `value` inside the rectangle.
veltane::host::Image8 MaskImage(int32_t width, int32_t height, int32_t top, int32_t left,
                                int32_t bottom, int32_t right, uint8_t value,
                                uint8_t background = 0);

void WriteImage(const veltane::host::Image8& image, const std::string& fileName);
veltane::host::Image8 ReadImage(const std::string& fileName);
void WriteBytes(const std::string& fileName, const std::string& bytes);
std::string ReadBytes(const std::string& fileName);

// The colour planes of an image (alpha dropped) as the host core's image.
veltane::host::Image8 ColourPlanes(const veltane::host::Image8& image);
// The first `planes` planes of each pixel.
veltane::host::Image8 FirstPlanes(const veltane::host::Image8& image, int32_t planes);

// The bytes of a PAM file of the image with 8-bit samples, with the tuple type given (none when
// null), written here by hand rather than by the host's encoder.
std::string PamFile(const veltane::host::Image8& image, const char* tupleType);

// A copy of the built module (or of the module file `from`) with the bytes of one property's data
// replaced, and the file name of the copy. `key` is the property's four characters; the new data
// has the old one's length.
std::string PatchedModule(const ScratchFolder& folder, const std::string& name,
                          const char (&key)[5], const std::vector<uint8_t>& data,
                          const std::filesystem::path& from = {});

// A copy of the built module whose resource directory claims `claimedSize` bytes for the
// property list, and the file name of the copy.
std::string ModuleWithPropertyListSize(const ScratchFolder& folder, const std::string& name,
                                       uint32_t claimedSize);
