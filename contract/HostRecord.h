// The host's per-call records, laid out byte for byte as the host hands them over.
// Shared by the module, our utility library and the reference host: one definition.
#pragma once

#include <cstddef>
#include <cstdint>

// Every offset checked below counts a pointer as four bytes. With eight-byte pointers,
// progressProc at 0x08 would push parameters from 0x0C to 0x10 and shift everything after it, so
// the build stops here with one plain message.
static_assert(sizeof(void*) == 4, "the host records hold 32-bit pointers: win32 tree only");

#if defined(_WIN32)
// Spelled out so that a compiler switch changing the default convention cannot make the two sides
// disagree about who clears the stack.
#define HOST_CALL __cdecl
#else
#define HOST_CALL
#endif

// Top, left, bottom, right; bottom and right exclusive.
struct HostRect {
    // Vertical comes first, which matters in brace initialisation: {10, 20, 30, 60} is 20 rows
    // high and 40 columns wide. Coordinates end at 32767.
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
static_assert(sizeof(HostRect) == 8);

// A relocatable block: the address of the block's master pointer.
using Handle = char**;

// Declared, not included: only pointers to these types are needed here, and the headers defining
// them include this one.
struct DisplayPixelMap;
struct HostDescriptorParams;

using AdvanceStateProc = int16_t(HOST_CALL*)();
using ProgressProc = void(HOST_CALL*)(int32_t done, int32_t total);
using DisplayProc = int16_t(HOST_CALL*)(const DisplayPixelMap* pixelMap, const void* sourceRect,
                                        int32_t destRow, int32_t destColumn, void* deviceContext);
using SetPropertyProc = int16_t(HOST_CALL*)(uint32_t signature, uint32_t key, int32_t index,
                                            int32_t value, void* extra);

// The host's window record: its first field is the host's main window.
struct HostWindowInfo {
    void* mainWindow;
};

// The host's property procedures; only the setter at byte 8 is used.
struct HostPropertySuite {
    // This record lies outside the packed region, yet needs no padding: two 16-bit fields and one
    // pointer fill the eight bytes before setProperty.
    int16_t version;
    int16_t procedureCount;
    void* getProperty;
    SetPropertyProc setProperty;
};
static_assert(offsetof(HostPropertySuite, setProperty) == 8);

#pragma pack(push, 1)
// Packing rules out padding, so an offset is the sum of the sizes before it: 8 reserved bytes and
// two pointers put imageHeight at 0x10. Fields may not be reordered or resized.
struct HostFilterRecord {
    uint8_t reserved00[8];
    ProgressProc progressProc;
    Handle parameters;
    int16_t imageHeight;
    int16_t imageWidth;
    int16_t planeCount;
    HostRect filterRect;
    // A reserved array's name ends in its own offset in hexadecimal: 0x1E plus 14 bytes gives
    // 0x2C, where memoryLimit must sit. To name a field inside such a gap, split the array so that
    // the sizes still add up.
    uint8_t reserved1E[14];
    int32_t memoryLimit;
    int32_t bufferBudget;
    HostRect sourceRect;
    int16_t sourceFirstPlane;
    int16_t sourceLastPlane;
    HostRect destRect;
    int16_t destFirstPlane;
    int16_t destLastPlane;
    uint8_t* sourcePixels;
    int32_t sourceRowStride;
    uint8_t* destPixels;
    int32_t destRowStride;
    uint8_t selectionFloating;
    uint8_t hasMask;
    uint8_t hostAppliesMask;
    uint8_t reserved5F;
    HostRect maskRect;
    uint8_t* maskPixels;
    int32_t maskRowStride;
    uint8_t reserved70[16];
    int16_t imageMode;
    uint8_t reserved82[58];
    HostWindowInfo* windowInfo;
    uint8_t reservedC0[12];
    DisplayProc displayProc;
    HostDescriptorParams* descriptorParams;
    uint8_t reservedD4[12];
    AdvanceStateProc advanceStateProc;
    uint8_t reservedE4[10];
    int16_t sourcePadding;
    int16_t destPadding;
    int16_t maskPadding;
    uint8_t reservedF4[4];
    // The whole part is in the upper 16 bits: 65536 means 1.0 and 163840 means 2.5.
    int32_t sourceSampleStep; // 16.16 fixed point
    int32_t maskSampleStep;   // 16.16 fixed point
    uint8_t reserved100[4];
    int16_t layerPlaneCount;
    int16_t transparencyPlaneCount;
    int16_t layerMaskCount;
    int16_t invertedLayerMaskCount;
    uint8_t reserved10C[2];
    int16_t destLayerPlaneCount;
    int16_t destTransparencyPlaneCount;
    int16_t destLayerMaskCount;
    int16_t destInvertedLayerMaskCount;
    uint8_t reserved116[42];
    HostPropertySuite* propertySuite;
    uint8_t reserved144[32];
    void* descriptorSupport;
    uint8_t reserved168[12];
    void* hostServices;
};

// Much shorter than the filter record, and windowInfo sits at 0 here but at 0xBC there. The
// selector must decide the type before a field is read.
struct HostAboutRecord {
    HostWindowInfo* windowInfo;
    void* hostServices;
};
#pragma pack(pop)

// The operands are also turned into text, so a failure names the place, as in
// "HostFilterRecord.parameters must sit at 0x0C". The caller supplies the semicolon.
#define VELTANE_CHECK_OFFSET(record, field, offset)                                                \
    static_assert(offsetof(record, field) == (offset), #record "." #field " must sit at " #offset)

// These follow the record's order, so the first failure lies just after the misplaced or resized
// field. Reserved arrays are covered through the next named field.
VELTANE_CHECK_OFFSET(HostFilterRecord, progressProc, 0x08);
VELTANE_CHECK_OFFSET(HostFilterRecord, parameters, 0x0C);
VELTANE_CHECK_OFFSET(HostFilterRecord, imageHeight, 0x10);
VELTANE_CHECK_OFFSET(HostFilterRecord, imageWidth, 0x12);
VELTANE_CHECK_OFFSET(HostFilterRecord, planeCount, 0x14);
VELTANE_CHECK_OFFSET(HostFilterRecord, filterRect, 0x16);
VELTANE_CHECK_OFFSET(HostFilterRecord, memoryLimit, 0x2C);
VELTANE_CHECK_OFFSET(HostFilterRecord, bufferBudget, 0x30);
VELTANE_CHECK_OFFSET(HostFilterRecord, sourceRect, 0x34);
VELTANE_CHECK_OFFSET(HostFilterRecord, sourceFirstPlane, 0x3C);
VELTANE_CHECK_OFFSET(HostFilterRecord, sourceLastPlane, 0x3E);
VELTANE_CHECK_OFFSET(HostFilterRecord, destRect, 0x40);
VELTANE_CHECK_OFFSET(HostFilterRecord, destFirstPlane, 0x48);
VELTANE_CHECK_OFFSET(HostFilterRecord, destLastPlane, 0x4A);
VELTANE_CHECK_OFFSET(HostFilterRecord, sourcePixels, 0x4C);
VELTANE_CHECK_OFFSET(HostFilterRecord, sourceRowStride, 0x50);
VELTANE_CHECK_OFFSET(HostFilterRecord, destPixels, 0x54);
VELTANE_CHECK_OFFSET(HostFilterRecord, destRowStride, 0x58);
VELTANE_CHECK_OFFSET(HostFilterRecord, selectionFloating, 0x5C);
VELTANE_CHECK_OFFSET(HostFilterRecord, hasMask, 0x5D);
VELTANE_CHECK_OFFSET(HostFilterRecord, hostAppliesMask, 0x5E);
VELTANE_CHECK_OFFSET(HostFilterRecord, maskRect, 0x60);
VELTANE_CHECK_OFFSET(HostFilterRecord, maskPixels, 0x68);
VELTANE_CHECK_OFFSET(HostFilterRecord, maskRowStride, 0x6C);
VELTANE_CHECK_OFFSET(HostFilterRecord, imageMode, 0x80);
VELTANE_CHECK_OFFSET(HostFilterRecord, windowInfo, 0xBC);
VELTANE_CHECK_OFFSET(HostFilterRecord, displayProc, 0xCC);
VELTANE_CHECK_OFFSET(HostFilterRecord, descriptorParams, 0xD0);
VELTANE_CHECK_OFFSET(HostFilterRecord, advanceStateProc, 0xE0);
VELTANE_CHECK_OFFSET(HostFilterRecord, sourcePadding, 0xEE);
VELTANE_CHECK_OFFSET(HostFilterRecord, destPadding, 0xF0);
VELTANE_CHECK_OFFSET(HostFilterRecord, maskPadding, 0xF2);
VELTANE_CHECK_OFFSET(HostFilterRecord, sourceSampleStep, 0xF8);
VELTANE_CHECK_OFFSET(HostFilterRecord, maskSampleStep, 0xFC);
VELTANE_CHECK_OFFSET(HostFilterRecord, layerPlaneCount, 0x104);
VELTANE_CHECK_OFFSET(HostFilterRecord, transparencyPlaneCount, 0x106);
VELTANE_CHECK_OFFSET(HostFilterRecord, layerMaskCount, 0x108);
VELTANE_CHECK_OFFSET(HostFilterRecord, invertedLayerMaskCount, 0x10A);
VELTANE_CHECK_OFFSET(HostFilterRecord, destLayerPlaneCount, 0x10E);
VELTANE_CHECK_OFFSET(HostFilterRecord, destTransparencyPlaneCount, 0x110);
VELTANE_CHECK_OFFSET(HostFilterRecord, destLayerMaskCount, 0x112);
VELTANE_CHECK_OFFSET(HostFilterRecord, destInvertedLayerMaskCount, 0x114);
VELTANE_CHECK_OFFSET(HostFilterRecord, propertySuite, 0x140);
VELTANE_CHECK_OFFSET(HostFilterRecord, descriptorSupport, 0x164);
VELTANE_CHECK_OFFSET(HostFilterRecord, hostServices, 0x174);
// Catches a field appended after hostServices, which no offset check would notice: 0x174 plus a
// four-byte pointer is 0x178.
static_assert(sizeof(HostFilterRecord) == 0x178);

VELTANE_CHECK_OFFSET(HostAboutRecord, windowInfo, 0x00);
VELTANE_CHECK_OFFSET(HostAboutRecord, hostServices, 0x04);
static_assert(sizeof(HostAboutRecord) == 8);
