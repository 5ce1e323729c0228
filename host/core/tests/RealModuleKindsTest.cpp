// The real VELDRAN.KRF served every kind of image the record describes, through the host core:
// CMYK, Lab, multichannel, duotone, grey and RGB with transparency and layer masks, a floating
// selection and filter rectangles at the image's edges. Each run's colour planes must be what the
// reference engine makes of the same planes over the same area, every other plane untouched; the
// run asks for the colour planes only, and the dialog's preview for the layer's planes in their
// order (colour, transparency, layer masks, inverted layer masks), none when the selection floats.
// The dialog is driven from its own loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "contract/DisplayPixelMap.h"
#include "dialog/tests/IdleScript.h"
#include "engine/tests/EngineTestSupport.h"
#include "host/core/FilterModule.h"
#include "host/core/HostSession.h"
#include "hostlib/PluginTestControl.h"

namespace veltane::host {
namespace {

constexpr int32_t width = 26;
constexpr int32_t height = 19;
constexpr int32_t memoryLimit = 8 << 20; // one band for these images, with or without the dialog
constexpr int previewControl = 95;

// The key of the property the dialog runner sets while the dialog is open.
constexpr uint32_t dialogWatchKey =
    uint32_t('w') << 24 | uint32_t('t') << 16 | uint32_t('c') << 8 | uint32_t('h');

std::filesystem::path ModuleFile() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / "VELDRAN.KRF";
}

struct KindCase {
    const char* name;
    int16_t imageMode;
    int16_t planeCount;
    LayerPlanes layer; // the source's and the destination's alike
    bool floating = false;
    std::optional<HostRect> rect; // default: the whole image
    int16_t previewPlanes = 0;    // the colour planes the preview works with
};

int32_t ExtraPlanes(const LayerPlanes& layer) {
    return layer.transparencyPlaneCount + layer.layerMaskCount + layer.invertedLayerMaskCount;
}

// Flat patches, steps, ramps and noise in the colour planes; the planes after them (the layer's
// transparency and masks) patterns of their own, so that a plane served in the wrong place shows.
Image8 Picture(const KindCase& c) {
    std::mt19937 random(uint32_t(c.planeCount) * 31u + uint32_t(c.imageMode));
    const TestImage colour = MakeRandomImage(random, height, width, c.planeCount);
    const int32_t planes = c.planeCount + ExtraPlanes(c.layer);
    Image8 image(width, height, planes);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            std::copy_n(colour.Row(y) + x * c.planeCount, c.planeCount, image.Pixel(x, y));
            for (int32_t plane = c.planeCount; plane < planes; ++plane) {
                image.At(x, y, plane) = uint8_t((x * 37 + y * 11 + plane * 59) % 256);
            }
        }
    }
    return image;
}

// The reference engine over the area's colour planes at the budget Prepare gives a replay; the
// rest of the image as it was.
Image8 Expected(const Image8& source, const KindCase& c, const HostRect& area) {
    const int32_t rows = area.bottom - area.top;
    const int32_t columns = area.right - area.left;
    TestImage part = MakeImage(rows, columns, c.planeCount);
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t x = 0; x < columns; ++x) {
            std::copy_n(source.Pixel(area.left + x, area.top + row), c.planeCount,
                        part.Row(row) + x * c.planeCount);
        }
    }
    ::RunSetup setup;
    setup.bufferBudget = memoryLimit / 4;
    setup.filterTop = area.top;
    const RunRecord run = RunEngine(/*fast=*/false, part, setup);
    EXPECT_EQ(run.result, 0);
    Image8 expected = source;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t x = 0; x < columns; ++x) {
            std::copy_n(run.output.Row(row) + x * c.planeCount, c.planeCount,
                        expected.Pixel(area.left + x, area.top + row));
        }
    }
    return expected;
}

// The requests of a session, split into those made while the dialog was open (the preview's)
// and the others, with what the preview displayed.
class RequestWatch final : public SessionObserver {
public:
    void PropertySet(const PropertyCall& call) override {
        if (call.key == dialogWatchKey) {
            dialogOpen_ = call.value != 0;
        }
    }
    void RequestServed(const RegionRequest& request, const ServedRegions* served) override {
        EXPECT_NE(served, nullptr) << "request " << request.number << " refused";
        (dialogOpen_ ? preview : run).push_back(request);
    }
    // The planes and the mask list of the last display.
    int16_t Displayed(const DisplayCall& call) override {
        if (call.pixelMap == nullptr) {
            return 0;
        }
        maskKinds.clear();
        for (const DisplayMaskRecord* mask = call.pixelMap->maskList; mask != nullptr;
             mask = mask->next) {
            maskKinds.push_back(mask->kind);
        }
        displayedPlanes = call.pixelMap->pixelStride;
        ++displays;
        return 0;
    }

    std::vector<RegionRequest> preview;
    std::vector<RegionRequest> run;
    std::vector<int32_t> maskKinds;
    int32_t displayedPlanes = 0;
    int32_t displays = 0;

private:
    bool dialogOpen_ = false;
};

// A window of the host's to own the dialog: its modal loop tells the owner when it is idle,
// which is when the script's steps run.
class OwnerWindow {
public:
    OwnerWindow()
        : window_(CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {}
    ~OwnerWindow() { DestroyWindow(window_); }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    HWND Handle() const { return window_; }

private:
    HWND window_;
};

class RealModuleServesKinds : public testing::TestWithParam<KindCase> {
protected:
    void SetUp() override { PluginTestReset(); }
    void TearDown() override { PluginTestReset(); }

    RunSetup Setup() const {
        const KindCase& c = GetParam();
        RunSetup setup;
        setup.source = Picture(c);
        setup.filterRect = c.rect;
        setup.imageMode = c.imageMode;
        setup.planeCount = c.planeCount;
        setup.memoryLimit = memoryLimit;
        setup.selectionFloating = c.floating;
        setup.sourceLayer = c.layer;
        setup.destLayer = c.layer;
        return setup;
    }

    HostRect Area() const {
        return GetParam().rect.value_or(HostRect{0, 0, int16_t(height), int16_t(width)});
    }

    // The run's requests ask for the colour planes only, within the area's columns.
    void ExpectRunRequests(const std::vector<RegionRequest>& requests) const {
        const KindCase& c = GetParam();
        ASSERT_FALSE(requests.empty());
        for (const RegionRequest& request : requests) {
            if (IsEmpty(request.sourceRect) && IsEmpty(request.destRect)) {
                continue;
            }
            EXPECT_EQ(request.sourceFirstPlane, 0);
            EXPECT_EQ(request.sourceLastPlane, c.planeCount - 1);
            EXPECT_EQ(request.destFirstPlane, 0);
            EXPECT_EQ(request.destLastPlane, c.planeCount - 1);
            EXPECT_EQ(request.sourceRect.left, Area().left);
            EXPECT_EQ(request.sourceRect.right, Area().right);
        }
    }

    void ExpectOutput(const HostSession& session) const {
        const Image8 expected = Expected(session.Source(), GetParam(), Area());
        // An area of one or two rows or columns has no inner pixel to smooth.
        if (Area().bottom - Area().top > 2 && Area().right - Area().left > 2) {
            EXPECT_NE(expected, session.Source()) << "the fixture must change under the filter";
        }
        EXPECT_EQ(session.Output(), expected);
    }
};

TEST_P(RealModuleServesKinds, AReplayFiltersTheColourPlanesAsTheEngineDoes) {
    FilterModule module = FilterModule::Load(ModuleFile());
    HostSession session(module);
    session.Configure(Setup());
    RequestWatch watch;
    const ScopedObserver watched(session, watch);
    session.SetPlayInfo(0);
    session.SetInputDescriptor(Descriptor{});
    ASSERT_EQ(session.RunReplay(), 0);
    EXPECT_TRUE(watch.preview.empty());
    ExpectRunRequests(watch.run);
    ExpectOutput(session);
}

// The preview is shown and left to finish, then the dialog is confirmed: the preview asked for the
// layer's planes as consecutive planes and displayed them as its masks, and the run that follows
// filters as a replay does.
TEST_P(RealModuleServesKinds, TheDialogsPreviewAsksForTheLayersPlanesInTheirOrder) {
    const KindCase& c = GetParam();
    FilterModule module = FilterModule::Load(ModuleFile());
    HostSession session(module);
    session.Configure(Setup());
    RequestWatch watch;
    const ScopedObserver watched(session, watch);
    const OwnerWindow owner;
    ASSERT_NE(owner.Handle(), nullptr);
    session.WindowInfo().mainWindow = owner.Handle();
    dialogtest::IdleScript script;
    script.Then([](const dialogtest::Idle& idle) {
        UpdateWindow(GetDlgItem(idle.dialog, previewControl));
    });
    script.Then([](const dialogtest::Idle& idle) {
        UpdateWindow(GetDlgItem(idle.dialog, previewControl));
        dialogtest::Click(GetDlgItem(idle.dialog, IDOK));
    });
    session.SetPlayInfo(1);
    ASSERT_EQ(session.RunWithDialog(), 0);
    EXPECT_TRUE(script.Finished());

    const bool layered = !c.floating && c.layer.layerPlaneCount != 0 && ExtraPlanes(c.layer) != 0;
    const int32_t sourcePlanes =
        layered ? c.layer.layerPlaneCount + ExtraPlanes(c.layer) : c.previewPlanes;
    ASSERT_FALSE(watch.preview.empty()) << "the preview asked for nothing";
    for (const RegionRequest& request : watch.preview) {
        EXPECT_EQ(request.sourceFirstPlane, 0);
        EXPECT_EQ(request.sourceLastPlane, sourcePlanes - 1);
        if (!IsEmpty(request.destRect)) {
            EXPECT_EQ(request.destFirstPlane, 0);
            EXPECT_EQ(request.destLastPlane, sourcePlanes - 1);
        }
    }
    ASSERT_GE(watch.displays, 2) << "the unfiltered and the smoothed view";
    EXPECT_EQ(watch.displayedPlanes, c.previewPlanes);
    std::vector<int32_t> kinds;
    if (layered) {
        kinds.insert(kinds.end(), size_t(c.layer.transparencyPlaneCount + c.layer.layerMaskCount),
                     displayMaskKindPlain);
        kinds.insert(kinds.end(), size_t(c.layer.invertedLayerMaskCount), displayMaskKindInverted);
    }
    EXPECT_EQ(watch.maskKinds, kinds);

    ExpectRunRequests(watch.run);
    ExpectOutput(session);
}

constexpr int16_t cmyk = 4;
constexpr int16_t multichannel = 7;
constexpr int16_t duotone = 8;
constexpr int16_t lab = 9;
constexpr int16_t H = height;
constexpr int16_t W = width;

const KindCase kindCases[] = {
    {"Cmyk", cmyk, 4, {}, false, {}, 4},
    {"CmykWithTransparency", cmyk, 4, {4, 1, 0, 0}, false, {}, 4},
    {"Lab", lab, 3, {}, false, {}, 3},
    {"MultichannelOfTwo", multichannel, 2, {}, false, {}, 2},
    {"MultichannelOfFive", multichannel, 5, {}, false, {}, 5},
    {"Duotone", duotone, 1, {}, false, {}, 1},
    {"GreyWithTransparency", 1, 1, {1, 1, 0, 0}, false, {}, 1},
    {"RgbWithTransparencyALayerMaskAndAnInvertedOne", 3, 3, {3, 1, 1, 1}, false, {}, 3},
    {"RgbWithTwoLayerMasksAndNoTransparency", 3, 3, {3, 0, 2, 0}, false, {}, 3},
    {"FloatingSelectionOfALayer", 3, 3, {3, 1, 1, 1}, true, {}, 3},
    {"CmykOnePixelHigh", cmyk, 4, {}, false, HostRect{7, 3, 8, 22}, 4},
    {"MultichannelOnePixelWide", multichannel, 5, {}, false, HostRect{2, 11, 17, 12}, 5},
    {"RgbLayerTouchingTheTop", 3, 3, {3, 1, 1, 1}, false, HostRect{0, 4, 9, 20}, 3},
    {"LabTouchingTheLeft", lab, 3, {}, false, HostRect{3, 0, 15, 10}, 3},
    {"CmykTouchingTheBottom", cmyk, 4, {4, 1, 0, 0}, false, HostRect{10, 5, H, 21}, 4},
    {"GreyTouchingTheRight", 1, 1, {1, 1, 0, 0}, false, HostRect{2, 14, 16, W}, 1},
    {"DuotoneOnePixelInTheCorner", duotone, 1, {}, false, HostRect{H - 1, W - 1, H, W}, 1},
};

INSTANTIATE_TEST_SUITE_P(Kinds, RealModuleServesKinds, testing::ValuesIn(kindCases),
                         [](const testing::TestParamInfo<KindCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace veltane::host
