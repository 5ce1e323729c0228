// Builds a benchmark photograph: the bundled sample enlarged to 4000 x 3000 with bilinear
// interpolation, plus deterministic noise, written as a binary PPM. The noise is the sum of four
// uniform draws from -SPREAD ... SPREAD: a standard deviation of about 25 grey levels at the
// default spread of 21 (a very grainy picture, where the engine visits nearly every pixel in
// every sweep), about 6 at a spread of 5 (the grain of an ordinary photograph).
//   MakeNoisyPhoto <sample.png> <out.ppm> [SPREAD]
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int outputWidth = 4000;
constexpr int outputHeight = 3000;

// A small fixed generator, so that every build makes the same photograph.
struct NoiseSource {
    uint32_t state = 0x9E3779B9u;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Sum of four uniforms: roughly normal, with a standard deviation of
    // 2 * sqrt(((2 * spread + 1)^2 - 1) / 12).
    int Sample(int spread) {
        const uint32_t values = static_cast<uint32_t>(2 * spread + 1);
        int sum = 0;
        for (int i = 0; i < 4; ++i) {
            sum += static_cast<int>(Next() % values) - spread;
        }
        return sum;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: MakeNoisyPhoto <sample.png> <out.ppm> [SPREAD]\n");
        return 2;
    }
    const int spread = argc == 4 ? std::atoi(argv[3]) : 21;
    if (spread < 0 || spread > 127) {
        std::fprintf(stderr, "MakeNoisyPhoto: SPREAD goes from 0 to 127\n");
        return 2;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    uint8_t* sample = stbi_load(argv[1], &width, &height, &channels, 3);
    if (sample == nullptr) {
        std::fprintf(stderr, "MakeNoisyPhoto: cannot read %s\n", argv[1]);
        return 1;
    }

    std::vector<uint8_t> photo(static_cast<size_t>(outputWidth) * outputHeight * 3);
    NoiseSource noise;
    for (int y = 0; y < outputHeight; ++y) {
        const double sy = (y + 0.5) * height / outputHeight - 0.5;
        const int y0 = std::clamp(static_cast<int>(sy), 0, height - 1);
        const int y1 = std::min(y0 + 1, height - 1);
        const double fy = std::clamp(sy - y0, 0.0, 1.0);
        for (int x = 0; x < outputWidth; ++x) {
            const double sx = (x + 0.5) * width / outputWidth - 0.5;
            const int x0 = std::clamp(static_cast<int>(sx), 0, width - 1);
            const int x1 = std::min(x0 + 1, width - 1);
            const double fx = std::clamp(sx - x0, 0.0, 1.0);
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int yy, int xx) { return sample[(yy * width + xx) * 3 + c]; };
                const double top = at(y0, x0) * (1 - fx) + at(y0, x1) * fx;
                const double bottom = at(y1, x0) * (1 - fx) + at(y1, x1) * fx;
                const int value = static_cast<int>(top * (1 - fy) + bottom * fy + 0.5);
                photo[(static_cast<size_t>(y) * outputWidth + x) * 3 + c] =
                    static_cast<uint8_t>(std::clamp(value + noise.Sample(spread), 0, 255));
            }
        }
    }
    stbi_image_free(sample);

    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "MakeNoisyPhoto: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", outputWidth, outputHeight);
    const bool written = std::fwrite(photo.data(), 1, photo.size(), out) == photo.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
