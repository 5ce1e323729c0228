// The image reader's seeds must be pictures the host reads: a seed the reader refuses at its
// first check only ever seeds mutations of that check. The argument is the target's folder of
// seeds, each file's first byte choosing the format as the fuzz target's does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "host/program/ImageCodec.h"
#include "host/program/JobError.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    constexpr ImageFormat formats[] = {ImageFormat::png, ImageFormat::bmp, ImageFormat::tga,
                                       ImageFormat::jpeg, ImageFormat::pnm};
    std::error_code error;
    if (argc != 2 || !fs::is_directory(argv[1], error)) {
        std::fprintf(stderr, "usage: image_seed_check FOLDER\n");
        return 2;
    }
    std::vector<fs::path> seeds;
    for (const fs::directory_entry& entry : fs::directory_iterator(argv[1])) {
        seeds.push_back(entry.path());
    }
    std::sort(seeds.begin(), seeds.end());
    int refused = 0;
    for (const fs::path& seed : seeds) {
        std::ifstream file(seed, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                         std::istreambuf_iterator<char>()};
        const std::string name = seed.filename().string();
        if (bytes.empty()) {
            std::printf("%s: empty\n", name.c_str());
            ++refused;
            continue;
        }
        try {
            const veltane::host::Image8 image = DecodeImage(
                std::span<const uint8_t>(bytes).subspan(1), formats[bytes[0] % 5], name);
            std::printf("%s: %d x %d, %d planes\n", name.c_str(), int(image.width),
                        int(image.height), int(image.planes));
        } catch (const JobError& refusal) {
            std::printf("refused: %s\n", refusal.what());
            ++refused;
        }
    }
    std::printf("%zu seeds, %d refused\n", seeds.size(), refused);
    return refused == 0 && !seeds.empty() ? 0 : 1;
}
