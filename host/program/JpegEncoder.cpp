#include "host/program/JpegEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include <emmintrin.h>

#include "host/program/ParallelStrips.h"

using veltane::host::Image8;

namespace {

// The example tables of the standard's annex K, in natural (row by row) order.
constexpr std::array<uint8_t, 64> lumaTable = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<uint8_t, 64> chromaTable = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The natural index of each zigzag position.
constexpr std::array<uint8_t, 64> zigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A Huffman table as a JPEG file carries it: how many codes of each length, then the symbols
// in code order.
struct HuffmanCounts {
    std::array<uint8_t, 16> counts; // codes of each length, 1 to 16 bits
    std::vector<uint8_t> symbols;
};

const HuffmanCounts lumaDc = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                              {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanCounts chromaDc = {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanCounts lumaAc = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
     0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
     0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
     0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
     0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
     0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
     0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
     0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
     0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
     0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
const HuffmanCounts chromaAc = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
     0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
     0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
     0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
     0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
     0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
     0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
     0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
     0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
     0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

// Each symbol's code and its length, from the canonical assignment of the counts: the code in
// the upper bits of the entry, its length in the low 8.
struct HuffmanCodes {
    std::array<uint32_t, 256> entry{};
};

HuffmanCodes CodesOf(const HuffmanCounts& huffman) {
    HuffmanCodes codes;
    uint32_t code = 0;
    size_t symbol = 0;
    for (uint32_t bits = 1; bits <= 16; ++bits) {
        for (uint8_t n = 0; n < huffman.counts[bits - 1]; ++n) {
            codes.entry[huffman.symbols[symbol++]] = code++ << 8 | bits;
        }
        code <<= 1;
    }
    return codes;
}

// A table of the standard scaled by quality as the common encoders do: 50 keeps it, 100 makes
// every step 1.
std::array<uint8_t, 64> Scaled(const std::array<uint8_t, 64>& table, int quality) {
    const int q = std::clamp(quality, 1, 100);
    const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
    std::array<uint8_t, 64> out{};
    for (size_t i = 0; i < 64; ++i) {
        out[i] = uint8_t(std::clamp((table[i] * scale + 50) / 100, 1, 255));
    }
    return out;
}

// What the forward transform's result is multiplied by to quantise it. The transform leaves its
// coefficients scaled (by 8 and the AAN factors of row and column) and transposed: entry
// [v * 8 + u] holds the coefficient of vertical frequency u and horizontal frequency v.
using Reciprocals = std::array<float, 64>;

Reciprocals ReciprocalsOf(const std::array<uint8_t, 64>& steps) {
    std::array<double, 8> aan{};
    for (size_t k = 0; k < 8; ++k) {
        aan[k] = k == 0 ? 1.0 : std::cos(double(k) * std::numbers::pi / 16.0) * std::sqrt(2.0);
    }
    Reciprocals out{};
    for (size_t u = 0; u < 8; ++u) {
        for (size_t v = 0; v < 8; ++v) {
            out[v * 8 + u] = float(1.0 / (steps[u * 8 + v] * aan[u] * aan[v] * 8.0));
        }
    }
    return out;
}

// Where each zigzag position sits in the transposed result.
constexpr std::array<uint8_t, 64> TransposedZigzag() {
    std::array<uint8_t, 64> out{};
    for (size_t k = 0; k < 64; ++k) {
        out[k] = uint8_t((zigzag[k] % 8) * 8 + zigzag[k] / 8);
    }
    return out;
}
constexpr std::array<uint8_t, 64> transposedZigzag = TransposedZigzag();

// The AAN forward transform of eight vectors along the vector index, four lanes at once.
inline void Transform8(__m128* d) {
    const __m128 c707 = _mm_set1_ps(0.707106781f);
    const __m128 c382 = _mm_set1_ps(0.382683433f);
    const __m128 c541 = _mm_set1_ps(0.541196100f);
    const __m128 c1306 = _mm_set1_ps(1.306562965f);
    const __m128 t0 = _mm_add_ps(d[0], d[7]);
    const __m128 t7 = _mm_sub_ps(d[0], d[7]);
    const __m128 t1 = _mm_add_ps(d[1], d[6]);
    const __m128 t6 = _mm_sub_ps(d[1], d[6]);
    const __m128 t2 = _mm_add_ps(d[2], d[5]);
    const __m128 t5 = _mm_sub_ps(d[2], d[5]);
    const __m128 t3 = _mm_add_ps(d[3], d[4]);
    const __m128 t4 = _mm_sub_ps(d[3], d[4]);

    const __m128 e10 = _mm_add_ps(t0, t3);
    const __m128 e13 = _mm_sub_ps(t0, t3);
    const __m128 e11 = _mm_add_ps(t1, t2);
    const __m128 e12 = _mm_sub_ps(t1, t2);
    d[0] = _mm_add_ps(e10, e11);
    d[4] = _mm_sub_ps(e10, e11);
    const __m128 z1 = _mm_mul_ps(_mm_add_ps(e12, e13), c707);
    d[2] = _mm_add_ps(e13, z1);
    d[6] = _mm_sub_ps(e13, z1);

    const __m128 o10 = _mm_add_ps(t4, t5);
    const __m128 o11 = _mm_add_ps(t5, t6);
    const __m128 o12 = _mm_add_ps(t6, t7);
    const __m128 z5 = _mm_mul_ps(_mm_sub_ps(o10, o12), c382);
    const __m128 z2 = _mm_add_ps(_mm_mul_ps(o10, c541), z5);
    const __m128 z4 = _mm_add_ps(_mm_mul_ps(o12, c1306), z5);
    const __m128 z3 = _mm_mul_ps(o11, c707);
    const __m128 z11 = _mm_add_ps(t7, z3);
    const __m128 z13 = _mm_sub_ps(t7, z3);
    d[5] = _mm_add_ps(z13, z2);
    d[3] = _mm_sub_ps(z13, z2);
    d[1] = _mm_add_ps(z11, z4);
    d[7] = _mm_sub_ps(z11, z4);
}

inline void Transpose4(__m128& a, __m128& b, __m128& c, __m128& d) {
    _MM_TRANSPOSE4_PS(a, b, c, d);
}

// An 8 x 8 block of samples (rows `stride` bytes apart) transformed and quantised into
// `out`, transposed as the reciprocals are.
inline void TransformBlock(const uint8_t* samples, size_t stride, const Reciprocals& reciprocals,
                           int16_t* out) {
    // Left columns 0-3 in l[row], right columns 4-7 in r[row], less the level shift of 128.
    alignas(16) __m128 l[8];
    alignas(16) __m128 r[8];
    const __m128i zero = _mm_setzero_si128();
    const __m128i shift = _mm_set1_epi16(128);
    for (size_t row = 0; row < 8; ++row) {
        const __m128i bytes =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + row * stride));
        const __m128i words = _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), shift);
        l[row] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16));
        r[row] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16));
    }
    // Down the columns, then across: after the transpose each vector holds one column.
    Transform8(l);
    Transform8(r);
    Transpose4(l[0], l[1], l[2], l[3]);
    Transpose4(l[4], l[5], l[6], l[7]);
    Transpose4(r[0], r[1], r[2], r[3]);
    Transpose4(r[4], r[5], r[6], r[7]);
    // Column x of vertical frequencies 0-3 is l[x] (x < 4) or r[x - 4]; 4-7 likewise from the
    // lower halves.
    alignas(16) __m128 top[8] = {l[0], l[1], l[2], l[3], r[0], r[1], r[2], r[3]};
    alignas(16) __m128 bottom[8] = {l[4], l[5], l[6], l[7], r[4], r[5], r[6], r[7]};
    Transform8(top);
    Transform8(bottom);
    // top[v] holds vertical frequencies 0-3 of horizontal frequency v, bottom[v] 4-7.
    for (size_t v = 0; v < 8; ++v) {
        const __m128i low = _mm_cvtps_epi32(_mm_mul_ps(top[v], _mm_loadu_ps(&reciprocals[v * 8])));
        const __m128i high =
            _mm_cvtps_epi32(_mm_mul_ps(bottom[v], _mm_loadu_ps(&reciprocals[v * 8 + 4])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + v * 8), _mm_packs_epi32(low, high));
    }
}

// Bits into bytes, each 0xFF byte followed by a 0 as the scan data requires. The bits wait in
// 32 of their own (the low `32 - free` hold them) and leave four bytes at a time. A plain value
// that each block's coding takes and gives back, so that it lives in registers meanwhile.
struct Bits {
    uint8_t* at;
    uint32_t buffer = 0;
    uint32_t free = 32;
};

inline void EmitByte(Bits& bits, uint8_t byte) {
    *bits.at++ = byte;
    if (byte == 0xFF) {
        *bits.at++ = 0;
    }
}

inline void Emit4(Bits& bits, uint32_t word) {
    const uint32_t inverse = ~word;
    if (((inverse - 0x01010101u) & ~inverse & 0x80808080u) == 0) { // no byte is 0xFF
        bits.at[0] = uint8_t(word >> 24);
        bits.at[1] = uint8_t(word >> 16);
        bits.at[2] = uint8_t(word >> 8);
        bits.at[3] = uint8_t(word);
        bits.at += 4;
        return;
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        EmitByte(bits, uint8_t(word >> shift));
    }
}

// `length` is at most 31 bits, `value` no wider.
inline void Put(Bits& bits, uint32_t value, uint32_t length) {
    if (length < bits.free) {
        bits.buffer = bits.buffer << length | value;
        bits.free -= length;
        return;
    }
    const uint32_t rest = length - bits.free;
    Emit4(bits, bits.buffer << bits.free | value >> rest);
    bits.buffer = value; // its upper bits are out already and leave with later shifts
    bits.free = 32 - rest;
}

// Pads the last byte with ones, as an interval or the scan ends.
void Flush(Bits& bits) {
    const uint32_t pending = (32 - bits.free) % 8;
    if (pending != 0) {
        Put(bits, (1u << (8 - pending)) - 1, 8 - pending);
    }
    for (uint32_t held = 32 - bits.free; held != 0; held -= 8) {
        EmitByte(bits, uint8_t(bits.buffer >> (held - 8)));
    }
    bits.free = 32;
}

// Room in `out` for a few blocks at their largest, so that the writes need no checks of their own.
void Reserve(std::vector<uint8_t>& out, Bits& bits, size_t blocks) {
    const size_t used = size_t(bits.at - out.data());
    const size_t needed = used + blocks * 420 + 16;
    if (out.size() < needed) {
        out.resize(std::max(needed, out.size() * 2));
        bits.at = out.data() + used;
    }
}

inline uint32_t BitsOf(int32_t value) {
    const uint32_t magnitude = uint32_t(value < 0 ? -value : value);
    return magnitude == 0 ? 0 : 32 - uint32_t(__builtin_clz(magnitude));
}

struct ComponentCoder {
    const Reciprocals* reciprocals;
    const HuffmanCodes* dc;
    const HuffmanCodes* ac;
    int32_t previousDc = 0;
};

// The coefficients in zigzag order, every index a constant of the code.
template <size_t... k>
inline void Gather(const int16_t* transposed, int16_t* z, std::index_sequence<k...>) {
    ((z[k] = transposed[transposedZigzag[k]]), ...);
}

// A symbol's code followed by the `size` low bits of the value it stands for (a negative value
// as one less, as the format codes it).
inline void PutSymbol(Bits& bits, uint32_t entry, int32_t value, uint32_t size) {
    const uint32_t low = uint32_t(value + (value >> 31)) & ((1u << size) - 1);
    Put(bits, (entry >> 8) << size | low, (entry & 0xFF) + size);
}

// One quantised block (transposed) coded after its DC difference and runs of zeros.
Bits CodeBlock(const int16_t* transposed, ComponentCoder& coder, Bits bits) {
    alignas(16) int16_t z[64];
    Gather(transposed, z, std::make_index_sequence<64>());
    const uint32_t* const ac = coder.ac->entry.data();
    const int32_t difference = z[0] - coder.previousDc;
    coder.previousDc = z[0];
    const uint32_t dcSize = BitsOf(difference);
    PutSymbol(bits, coder.dc->entry[dcSize], difference, dcSize);
    // The nonzero AC coefficients as bits, zigzag position k at bit k.
    const __m128i zero = _mm_setzero_si128();
    uint32_t masks[2];
    for (size_t half = 0; half < 2; ++half) {
        const __m128i* const at = reinterpret_cast<const __m128i*>(z + half * 32);
        const __m128i a = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_loadu_si128(at), zero),
                                          _mm_cmpeq_epi16(_mm_loadu_si128(at + 1), zero));
        const __m128i b = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_loadu_si128(at + 2), zero),
                                          _mm_cmpeq_epi16(_mm_loadu_si128(at + 3), zero));
        masks[half] = ~(uint32_t(_mm_movemask_epi8(a)) | uint32_t(_mm_movemask_epi8(b)) << 16);
    }
    masks[0] &= ~1u;  // the DC coefficient is coded above
    int32_t next = 1; // the zigzag position after the last coded one
    for (uint32_t half = 0; half < 2; ++half) {
        const int16_t* const base = z + half * 32;
        const int32_t offset = int32_t(half * 32);
        for (uint32_t mask = masks[half]; mask != 0; mask &= mask - 1) {
            const int32_t k = offset + __builtin_ctz(mask);
            int32_t run = k - next;
            for (; run >= 16; run -= 16) {
                Put(bits, ac[0xF0] >> 8, ac[0xF0] & 0xFF);
            }
            const int32_t coefficient = base[k - offset];
            const uint32_t size = BitsOf(coefficient);
            PutSymbol(bits, ac[uint32_t(run) << 4 | size], coefficient, size);
            next = k + 1;
        }
    }
    if (next != 64) {
        Put(bits, ac[0] >> 8, ac[0] & 0xFF); // end of block
    }
    return bits;
}

struct Tables {
    std::array<uint8_t, 64> lumaSteps;
    std::array<uint8_t, 64> chromaSteps;
    alignas(16) Reciprocals lumaReciprocals;
    alignas(16) Reciprocals chromaReciprocals;
    HuffmanCodes lumaDcCodes = CodesOf(lumaDc);
    HuffmanCodes lumaAcCodes = CodesOf(lumaAc);
    HuffmanCodes chromaDcCodes = CodesOf(chromaDc);
    HuffmanCodes chromaAcCodes = CodesOf(chromaAc);

    explicit Tables(int quality)
        : lumaSteps(Scaled(lumaTable, quality)), chromaSteps(Scaled(chromaTable, quality)),
          lumaReciprocals(ReciprocalsOf(lumaSteps)), chromaReciprocals(ReciprocalsOf(chromaSteps)) {
    }
};

// One row of blocks of the image's samples (16 pixel rows for colour, 8 for grey) made into
// padded planes: the edge pixels repeated out to whole blocks, colour as Y at full size and Cb,
// Cr averaged over 2 x 2.
struct BlockRow {
    size_t lumaStride = 0;
    size_t chromaStride = 0;
    std::vector<uint8_t> luma;
    std::vector<uint8_t> cb;
    std::vector<uint8_t> cr;
    std::vector<int16_t> samples; // colour: R, G and B of two pixel rows
};

void FillGreyRow(const Image8& image, int32_t firstRow, BlockRow& row) {
    for (int32_t y = 0; y < 8; ++y) {
        const uint8_t* const in = image.Pixel(0, std::min(firstRow + y, image.height - 1));
        uint8_t* const out = row.luma.data() + size_t(y) * row.lumaStride;
        const size_t step = size_t(image.planes);
        for (int32_t x = 0; x < image.width; ++x) {
            out[x] = in[size_t(x) * step];
        }
        std::fill(out + image.width, out + row.lumaStride, out[image.width - 1]);
    }
}

// One pixel row's R, G and B as 16-bit samples, the last column repeated out to `padded`.
void Deinterleave(const uint8_t* in, size_t width, size_t step, size_t padded, int16_t* r,
                  int16_t* g, int16_t* b) {
    for (size_t x = 0; x < width; ++x) {
        const uint8_t* const p = in + x * step;
        r[x] = p[0];
        g[x] = p[1];
        b[x] = p[2];
    }
    std::fill(r + width, r + padded, r[width - 1]);
    std::fill(g + width, g + padded, g[width - 1]);
    std::fill(b + width, b + padded, b[width - 1]);
}

// Two coefficients for the pairs of 16-bit lanes that _mm_madd_epi16 multiplies and adds.
inline __m128i Pair(int16_t first, int16_t second) {
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(second)) << 16 | uint16_t(first)));
}

// Y of eight pixels from their samples, to 15 fractional bits (the weights add up to 32768).
inline __m128i Luma8(__m128i r, __m128i g, __m128i b) {
    const __m128i rg = Pair(9798, 19234);
    const __m128i bHalf = Pair(3736, 16384); // with the rounding half
    const __m128i one = _mm_set1_epi16(1);
    const __m128i low = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r, g), rg),
                                      _mm_madd_epi16(_mm_unpacklo_epi16(b, one), bHalf));
    const __m128i high = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r, g), rg),
                                       _mm_madd_epi16(_mm_unpackhi_epi16(b, one), bHalf));
    return _mm_packs_epi32(_mm_srai_epi32(low, 15), _mm_srai_epi32(high, 15));
}

// A colour difference of eight 2 x 2 blocks from their sums of R, G and B: the weights (to 15
// fractional bits) times the sums over 4 pixels, plus 128 and just under a half, so that pure
// blue or red stays 255.
inline __m128i Chroma8(__m128i r, __m128i g, __m128i b, __m128i rg, __m128i bWeight) {
    const __m128i offset = _mm_set1_epi32((512 << 15) + (1 << 16) - 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i low =
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r, g), rg),
                                    _mm_madd_epi16(_mm_unpacklo_epi16(b, zero), bWeight)),
                      offset);
    const __m128i high =
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r, g), rg),
                                    _mm_madd_epi16(_mm_unpackhi_epi16(b, zero), bWeight)),
                      offset);
    return _mm_packs_epi32(_mm_srai_epi32(low, 17), _mm_srai_epi32(high, 17));
}

// The sums of adjacent pairs of sixteen 16-bit lanes, as eight.
inline __m128i PairSums(__m128i first, __m128i second) {
    const __m128i one = _mm_set1_epi16(1);
    return _mm_packs_epi32(_mm_madd_epi16(first, one), _mm_madd_epi16(second, one));
}

// Y of every pixel; Cb and Cr of each 2 x 2 block's sums of R, G and B, which is their average
// over the block as the transform is linear. Sixteen pixels of two rows at a time.
void FillColourRow(const Image8& image, int32_t firstRow, BlockRow& row) {
    const size_t step = size_t(image.planes);
    const size_t width = size_t(image.width);
    const size_t padded = row.lumaStride; // a multiple of 16
    int16_t* const planes = row.samples.data();
    const __m128i cbRg = Pair(-5529, -10855);
    const __m128i cbB = Pair(16384, 0);
    const __m128i crRg = Pair(16384, -13720);
    const __m128i crB = Pair(-2664, 0);
    for (int32_t y = 0; y < 16; y += 2) {
        for (int32_t pair = 0; pair < 2; ++pair) {
            const uint8_t* const in =
                image.Pixel(0, std::min(firstRow + y + pair, image.height - 1));
            int16_t* const r = planes + size_t(pair) * 3 * padded;
            Deinterleave(in, width, step, padded, r, r + padded, r + 2 * padded);
        }
        uint8_t* const luma0 = row.luma.data() + size_t(y) * row.lumaStride;
        uint8_t* const luma1 = luma0 + row.lumaStride;
        uint8_t* const cb = row.cb.data() + size_t(y / 2) * row.chromaStride;
        uint8_t* const cr = row.cr.data() + size_t(y / 2) * row.chromaStride;
        for (size_t x = 0; x < padded; x += 16) {
            __m128i sums[3][2];
            for (size_t pair = 0; pair < 2; ++pair) {
                const int16_t* const base = planes + pair * 3 * padded + x;
                __m128i samples[3][2];
                for (size_t c = 0; c < 3; ++c) {
                    const auto* const at = reinterpret_cast<const __m128i*>(base + c * padded);
                    samples[c][0] = _mm_loadu_si128(at);
                    samples[c][1] = _mm_loadu_si128(at + 1);
                    sums[c][0] =
                        pair == 0 ? samples[c][0] : _mm_add_epi16(sums[c][0], samples[c][0]);
                    sums[c][1] =
                        pair == 0 ? samples[c][1] : _mm_add_epi16(sums[c][1], samples[c][1]);
                }
                const __m128i low = Luma8(samples[0][0], samples[1][0], samples[2][0]);
                const __m128i high = Luma8(samples[0][1], samples[1][1], samples[2][1]);
                _mm_storeu_si128(reinterpret_cast<__m128i*>((pair == 0 ? luma0 : luma1) + x),
                                 _mm_packus_epi16(low, high));
            }
            const __m128i r = PairSums(sums[0][0], sums[0][1]);
            const __m128i g = PairSums(sums[1][0], sums[1][1]);
            const __m128i b = PairSums(sums[2][0], sums[2][1]);
            const __m128i blue = Chroma8(r, g, b, cbRg, cbB);
            const __m128i red = Chroma8(r, g, b, crRg, crB);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), _mm_packus_epi16(blue, blue));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), _mm_packus_epi16(red, red));
        }
    }
}

// Block rows [first, end) coded into `out`: each row one restart interval, a restart marker
// before every row but the image's first.
void CodeBlockRows(const Image8& image, const Tables& tables, bool colour, int32_t first,
                   int32_t end, std::vector<uint8_t>& out) {
    const int32_t side = colour ? 16 : 8;
    const size_t mcus = size_t((image.width + side - 1) / side);
    BlockRow row;
    row.lumaStride = mcus * size_t(side);
    row.luma.resize(row.lumaStride * size_t(side));
    if (colour) {
        row.chromaStride = mcus * 8;
        row.cb.resize(row.chromaStride * 8);
        row.cr.resize(row.chromaStride * 8);
        row.samples.resize(row.lumaStride * 6);
    }
    // Room for what a photograph at high quality takes (under a byte a pixel in colour, half of
    // that in grey), so that the buffer seldom grows.
    const size_t pixels = size_t(end - first) * size_t(side) * size_t(image.width);
    out.resize(std::max(size_t(mcus) * 420 + 64, colour ? pixels * 7 / 8 : pixels / 2));
    Bits bits{out.data()};
    alignas(16) int16_t block[64];
    for (int32_t blockRow = first; blockRow < end; ++blockRow) {
        Reserve(out, bits, 1);
        if (blockRow != 0) {
            *bits.at++ = 0xFF;
            *bits.at++ = uint8_t(0xD0 + (blockRow - 1) % 8);
        }
        ComponentCoder luma{&tables.lumaReciprocals, &tables.lumaDcCodes, &tables.lumaAcCodes};
        ComponentCoder cb{&tables.chromaReciprocals, &tables.chromaDcCodes, &tables.chromaAcCodes};
        ComponentCoder cr = cb;
        if (colour) {
            FillColourRow(image, blockRow * side, row);
        } else {
            FillGreyRow(image, blockRow * side, row);
        }
        for (size_t mcu = 0; mcu < mcus; ++mcu) {
            Reserve(out, bits, 6);
            if (!colour) {
                TransformBlock(row.luma.data() + mcu * 8, row.lumaStride, tables.lumaReciprocals,
                               block);
                bits = CodeBlock(block, luma, bits);
                continue;
            }
            for (size_t y = 0; y < 2; ++y) {
                for (size_t x = 0; x < 2; ++x) {
                    TransformBlock(row.luma.data() + y * 8 * row.lumaStride + mcu * 16 + x * 8,
                                   row.lumaStride, tables.lumaReciprocals, block);
                    bits = CodeBlock(block, luma, bits);
                }
            }
            TransformBlock(row.cb.data() + mcu * 8, row.chromaStride, tables.chromaReciprocals,
                           block);
            bits = CodeBlock(block, cb, bits);
            TransformBlock(row.cr.data() + mcu * 8, row.chromaStride, tables.chromaReciprocals,
                           block);
            bits = CodeBlock(block, cr, bits);
        }
        Flush(bits);
    }
    out.resize(size_t(bits.at - out.data()));
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void PutHuffmanTable(std::vector<uint8_t>& out, uint8_t classAndId, const HuffmanCounts& huffman) {
    out.push_back(classAndId);
    out.insert(out.end(), huffman.counts.begin(), huffman.counts.end());
    out.insert(out.end(), huffman.symbols.begin(), huffman.symbols.end());
}

std::vector<uint8_t> Headers(const Image8& image, const Tables& tables, bool colour) {
    const size_t components = colour ? 3 : 1;
    std::vector<uint8_t> out = {0xFF, 0xD8, // start of image
                                0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0,
                                1,    1,    0, 0,  1,   0,   1,   0,   0};
    out.insert(out.end(), {0xFF, 0xDB});
    Put16(out, uint32_t(2 + 65 * (colour ? 2 : 1)));
    for (size_t table = 0; table < (colour ? 2u : 1u); ++table) {
        out.push_back(uint8_t(table));
        const std::array<uint8_t, 64>& steps = table == 0 ? tables.lumaSteps : tables.chromaSteps;
        for (const uint8_t natural : zigzag) {
            out.push_back(steps[natural]);
        }
    }
    out.insert(out.end(), {0xFF, 0xC0});
    Put16(out, uint32_t(8 + 3 * components));
    out.push_back(8);
    Put16(out, uint32_t(image.height));
    Put16(out, uint32_t(image.width));
    out.push_back(uint8_t(components));
    if (colour) {
        out.insert(out.end(), {1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    } else {
        out.insert(out.end(), {1, 0x11, 0});
    }
    out.insert(out.end(), {0xFF, 0xC4});
    const auto size = [](const HuffmanCounts& huffman) { return 17 + huffman.symbols.size(); };
    Put16(out, uint32_t(2 + size(lumaDc) + size(lumaAc) +
                        (colour ? size(chromaDc) + size(chromaAc) : 0)));
    PutHuffmanTable(out, 0x00, lumaDc);
    PutHuffmanTable(out, 0x10, lumaAc);
    if (colour) {
        PutHuffmanTable(out, 0x01, chromaDc);
        PutHuffmanTable(out, 0x11, chromaAc);
    }
    const int32_t side = colour ? 16 : 8;
    out.insert(out.end(), {0xFF, 0xDD, 0, 4});
    Put16(out, uint32_t((image.width + side - 1) / side)); // one row of blocks per interval
    out.insert(out.end(), {0xFF, 0xDA});
    Put16(out, uint32_t(6 + 2 * components));
    out.push_back(uint8_t(components));
    if (colour) {
        out.insert(out.end(), {1, 0x00, 2, 0x11, 3, 0x11});
    } else {
        out.insert(out.end(), {1, 0x00});
    }
    out.insert(out.end(), {0, 63, 0});
    return out;
}

} // namespace

std::vector<uint8_t> EncodeJpeg(const Image8& image, int quality) {
    if (image.width < 1 || image.height < 1 || image.planes < 1 || image.planes > 4) {
        return {};
    }
    static_assert(sizeof(lumaTable) == 64 && sizeof(chromaTable) == 64);
    const bool colour = image.planes >= 3;
    const Tables tables(quality);
    const int32_t side = colour ? 16 : 8;
    const int32_t blockRows = (image.height + side - 1) / side;
    // Strips of whole block rows, a few for each processor so that uneven ones even out.
    const int32_t strips = int32_t(std::min<size_t>(size_t(blockRows), CodecThreads() * 3));
    std::vector<std::vector<uint8_t>> coded(static_cast<size_t>(strips));
    ForEachStrip(size_t(strips), [&](size_t strip) {
        const int32_t first = int32_t(int64_t(blockRows) * int64_t(strip) / strips);
        const int32_t end = int32_t(int64_t(blockRows) * int64_t(strip + 1) / strips);
        CodeBlockRows(image, tables, colour, first, end, coded[strip]);
    });
    std::vector<uint8_t> out = Headers(image, tables, colour);
    size_t total = out.size() + 2;
    for (const std::vector<uint8_t>& piece : coded) {
        total += piece.size();
    }
    out.reserve(total);
    for (std::vector<uint8_t>& piece : coded) {
        out.insert(out.end(), piece.begin(), piece.end());
        std::vector<uint8_t>().swap(piece);
    }
    out.insert(out.end(), {0xFF, 0xD9}); // end of image
    return out;
}
