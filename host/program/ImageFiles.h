// Images from and to files, the format chosen by the file name's extension.
#pragma once

#include <string>
#include <vector>

#include "host/core/HostImage.h"
#include "host/program/ImageCodec.h"

// The largest image file the host reads.
constexpr uint64_t maximumImageFileBytes = uint64_t(1) << 30;

// Reads and decodes; throws JobError naming the file for an unsupported extension, a missing
// or unreadable file and undecodable data. `notes` says what reading changed of the samples.
veltane::host::Image8 ReadImageFile(const std::string& fileName, DecodeNotes* notes = nullptr);

// Checks that the host can write this kind of file; throws JobError otherwise.
void RequireWritableFormat(const std::string& fileName);

// Checks that files of this kind can hold planes of the kind; throws JobError naming a format that
// can otherwise.
void RequireFormatHolding(const std::string& fileName, PlaneKind kind);
// The same for a file written in `format` whatever its name says.
void RequireFormatHolding(const std::string& fileName, ImageFormat format, PlaneKind kind);

// The file's bytes for the image, in the format of the file name's extension, its planes of the
// kind given (by default grey or RGB by their count).
std::vector<uint8_t> EncodeForFile(const veltane::host::Image8& image, const std::string& fileName,
                                   std::optional<PlaneKind> kind = std::nullopt);
