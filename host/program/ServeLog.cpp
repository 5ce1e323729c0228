#include "host/program/ServeLog.h"

#include <cstdint>
#include <span>

#include "host/program/JobError.h"

using veltane::host::RegionRequest;
using veltane::host::RequestOrigin;
using veltane::host::ServedRegions;

namespace {

std::string RectText(const HostRect& rect) {
    return std::to_string(rect.top) + "," + std::to_string(rect.left) + "," +
           std::to_string(rect.bottom) + "," + std::to_string(rect.right);
}

std::string PlanesText(int16_t first, int16_t last) {
    return std::to_string(first) + "-" + std::to_string(last);
}

// A delivered buffer's row stride and address modulo 64, or "-" twice for none.
std::string BufferText(std::span<const uint8_t> pixels, int32_t rowStride) {
    if (pixels.empty()) {
        return "-\t-";
    }
    return std::to_string(rowStride) + "\t" +
           std::to_string(reinterpret_cast<uintptr_t>(pixels.data()) % 64);
}

std::string NumberText(const RegionRequest& request) {
    switch (request.origin) {
    case RequestOrigin::AfterStart:
        return "start";
    case RequestOrigin::AfterContinue:
        return "continue";
    case RequestOrigin::AdvanceStateCallback:
        break;
    }
    return std::to_string(request.number);
}

} // namespace

const char* ServeLog::Header() {
    return "request\tsource\tsourcePlanes\tdest\tdestPlanes\tmask\tmaskPlanes\tresult\t"
           "sourceStride\tsourceMod64\tdestStride\tdestMod64\tmaskStride\tmaskMod64";
}

std::string ServeLog::LineOf(const RegionRequest& request, const ServedRegions* served) {
    std::string line = NumberText(request) + "\t" + RectText(request.sourceRect) + "\t" +
                       PlanesText(request.sourceFirstPlane, request.sourceLastPlane) + "\t" +
                       RectText(request.destRect) + "\t" +
                       PlanesText(request.destFirstPlane, request.destLastPlane) + "\t" +
                       (request.maskRequested ? RectText(request.maskRect) + "\t0-0" : "-\t-") +
                       "\t" + std::to_string(request.result) + "\t";
    if (served == nullptr) {
        return line + "-\t-\t-\t-\t-\t-";
    }
    return line + BufferText(served->source, served->sourceRowBytes) + "\t" +
           BufferText(served->dest, served->destRowBytes) + "\t" +
           BufferText(served->mask, served->maskRowBytes);
}

ServeLog::ServeLog(const std::filesystem::path& path, std::string name) : name_(std::move(name)) {
    file_.open(path, std::ios::binary | std::ios::trunc);
    file_ << Header() << '\n';
    file_.flush();
    if (!file_) {
        throw JobError("cannot write the serve log " + name_);
    }
}

void ServeLog::RequestServed(const RegionRequest& request, const ServedRegions* served) {
    if (failure_) {
        return;
    }
    try {
        file_ << LineOf(request, served) << '\n';
        file_.flush();
        if (!file_) {
            failure_ = "cannot write the serve log " + name_;
        }
    } catch (const std::exception& error) {
        failure_ = error.what();
    }
}

void ServeLog::Finish() {
    file_.close();
    if (failure_) {
        throw JobError(*failure_);
    }
}
