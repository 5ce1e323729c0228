#include "host/core/ModuleResources.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace veltane::host {

namespace {

constexpr size_t dosHeaderBytes = 64;
constexpr size_t newHeaderOffsetAt = 0x3C;
constexpr size_t fileHeaderBytes = 20;
constexpr size_t sectionHeaderBytes = 40;
constexpr size_t directoryHeaderBytes = 16;
constexpr size_t directoryEntryBytes = 8;
constexpr size_t dataEntryBytes = 16;
constexpr uint16_t optionalMagic32 = 0x10B;
constexpr uint16_t optionalMagic64 = 0x20B;
constexpr uint32_t resourceDirectoryIndex = 2;
constexpr uint32_t highBit = 0x80000000u;

class FileReader {
public:
    explicit FileReader(std::span<const uint8_t> file) : file_(file) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw ModuleFileError("not a well-formed module file: " + what);
    }

    bool Holds(uint64_t offset, uint64_t size) const {
        return offset <= file_.size() && size <= file_.size() - offset;
    }

    void Require(uint64_t offset, uint64_t size, const std::string& what) const {
        if (!Holds(offset, size)) {
            Fail(what + " (" + std::to_string(size) + " bytes at offset " + std::to_string(offset) +
                 ") lies past the end of the file (" + std::to_string(file_.size()) + " bytes)");
        }
    }

    uint16_t U16(uint64_t at) const {
        return uint16_t(file_[size_t(at)] | (file_[size_t(at) + 1] << 8));
    }

    uint32_t U32(uint64_t at) const { return uint32_t(U16(at)) | (uint32_t(U16(at + 2)) << 16); }

    std::span<const uint8_t> Bytes(uint64_t offset, uint64_t size) const {
        return file_.subspan(size_t(offset), size_t(size));
    }

private:
    std::span<const uint8_t> file_;
};

struct Section {
    uint32_t virtualAddress = 0;
    uint32_t rawSize = 0;
    uint32_t rawOffset = 0;
};

// The PE headers as far as resources need them: the resource directory's address and the
// sections that map addresses to file offsets.
class ModuleImage {
public:
    explicit ModuleImage(const FileReader& reader) : reader_(reader) {
        reader.Require(0, dosHeaderBytes, "the DOS header");
        if (reader.U16(0) != 0x5A4D) {
            reader.Fail("no MZ signature");
        }
        const uint32_t peAt = reader.U32(newHeaderOffsetAt);
        reader.Require(peAt, 4 + fileHeaderBytes, "the PE header");
        if (reader.U32(peAt) != 0x00004550) {
            reader.Fail("no PE signature at offset " + std::to_string(peAt));
        }
        const uint64_t fileHeaderAt = uint64_t(peAt) + 4;
        const uint16_t sectionCount = reader.U16(fileHeaderAt + 2);
        const uint16_t optionalBytes = reader.U16(fileHeaderAt + 16);
        const uint64_t optionalAt = fileHeaderAt + fileHeaderBytes;
        reader.Require(optionalAt, optionalBytes, "the optional header");
        if (optionalBytes < 2) {
            reader.Fail("the optional header is missing");
        }
        const uint16_t magic = reader.U16(optionalAt);
        if (magic != optionalMagic32 && magic != optionalMagic64) {
            reader.Fail("unknown optional header magic " + std::to_string(magic));
        }
        const uint64_t countAt = optionalAt + (magic == optionalMagic32 ? 92 : 108);
        const uint64_t directoriesAt = countAt + 4;
        if (countAt + 4 <= optionalAt + optionalBytes) {
            const uint32_t directoryCount = reader.U32(countAt);
            const uint64_t resourceAt = directoriesAt + resourceDirectoryIndex * 8;
            if (directoryCount > resourceDirectoryIndex &&
                resourceAt + 8 <= optionalAt + optionalBytes) {
                resourceRva_ = reader.U32(resourceAt);
                resourceSize_ = reader.U32(resourceAt + 4);
            }
        }
        const uint64_t sectionsAt = optionalAt + optionalBytes;
        reader.Require(sectionsAt, uint64_t(sectionCount) * sectionHeaderBytes,
                       "the section table");
        for (uint16_t index = 0; index < sectionCount; ++index) {
            const uint64_t at = sectionsAt + uint64_t(index) * sectionHeaderBytes;
            sections_.push_back(
                Section{reader.U32(at + 12), reader.U32(at + 16), reader.U32(at + 20)});
        }
    }

    bool HasResources() const { return resourceRva_ != 0 && resourceSize_ != 0; }
    uint32_t ResourceRva() const { return resourceRva_; }
    uint32_t ResourceSize() const { return resourceSize_; }

    // The file offset of `size` bytes at the address, all inside one section's file data.
    uint64_t FileOffset(uint32_t rva, uint32_t size, const std::string& what) const {
        for (const Section& section : sections_) {
            if (rva < section.virtualAddress) {
                continue;
            }
            const uint64_t into = uint64_t(rva) - section.virtualAddress;
            if (into >= section.rawSize) {
                continue;
            }
            if (size > section.rawSize - into) {
                reader_.Fail(what + " (" + std::to_string(size) + " bytes at address " +
                             std::to_string(rva) + ") runs past the end of its section");
            }
            const uint64_t offset = uint64_t(section.rawOffset) + into;
            reader_.Require(offset, size, what);
            return offset;
        }
        reader_.Fail(what + " (address " + std::to_string(rva) +
                     ") lies in no section of the file");
    }

private:
    const FileReader& reader_;
    uint32_t resourceRva_ = 0;
    uint32_t resourceSize_ = 0;
    std::vector<Section> sections_;
};

// The resource directory tree: offsets inside it are relative to its start.
class ResourceTree {
public:
    ResourceTree(const FileReader& reader, uint64_t base, uint32_t size)
        : reader_(reader), base_(base), size_(size) {}

    struct Entry {
        uint32_t name = 0;   // an id, or with the high bit an offset of a name
        uint32_t target = 0; // with the high bit a subdirectory, else a data entry
    };

    std::vector<Entry> Entries(uint32_t directory, const std::string& what) const {
        Inside(directory, directoryHeaderBytes, what);
        const uint64_t at = base_ + directory;
        const uint32_t count = uint32_t(reader_.U16(at + 12)) + reader_.U16(at + 14);
        Inside(directory + uint64_t(directoryHeaderBytes), uint64_t(count) * directoryEntryBytes,
               what + " entries");
        std::vector<Entry> entries;
        for (uint32_t index = 0; index < count; ++index) {
            const uint64_t entryAt = at + directoryHeaderBytes + uint64_t(index) * 8;
            entries.push_back(Entry{reader_.U32(entryAt), reader_.U32(entryAt + 4)});
        }
        return entries;
    }

    // A name stored as a 16-bit length and UTF-16 units; only ASCII names can match ours.
    bool NameEquals(uint32_t nameOffset, std::string_view wanted, const std::string& what) const {
        Inside(nameOffset, 2, what);
        const uint16_t length = reader_.U16(base_ + nameOffset);
        Inside(uint64_t(nameOffset) + 2, uint64_t(length) * 2, what);
        if (length != wanted.size()) {
            return false;
        }
        for (uint16_t index = 0; index < length; ++index) {
            const uint16_t unit = reader_.U16(base_ + nameOffset + 2 + uint64_t(index) * 2);
            const auto upper = [](uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
            if (upper(unit) != upper(uint8_t(wanted[index]))) {
                return false;
            }
        }
        return true;
    }

    // The data entry's address and size.
    std::pair<uint32_t, uint32_t> Data(uint32_t entry, const std::string& what) const {
        Inside(entry, dataEntryBytes, what);
        return {reader_.U32(base_ + entry), reader_.U32(base_ + entry + 4)};
    }

private:
    void Inside(uint64_t offset, uint64_t size, const std::string& what) const {
        if (offset > size_ || size > size_ - offset) {
            reader_.Fail(what + " (" + std::to_string(size) + " bytes at offset " +
                         std::to_string(offset) + ") lies outside the resource directory (" +
                         std::to_string(size_) + " bytes)");
        }
    }

    const FileReader& reader_;
    uint64_t base_;
    uint32_t size_;
};

std::optional<uint32_t> Subdirectory(const std::vector<ResourceTree::Entry>& entries,
                                     const auto& matches) {
    for (const ResourceTree::Entry& entry : entries) {
        if (matches(entry.name)) {
            if (!(entry.target & highBit)) {
                return std::nullopt;
            }
            return entry.target & ~highBit;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::span<const uint8_t>> FindModuleResource(std::span<const uint8_t> file,
                                                           std::string_view typeName, uint16_t id) {
    const FileReader reader(file);
    const ModuleImage image(reader);
    if (!image.HasResources()) {
        return std::nullopt;
    }
    const uint64_t base =
        image.FileOffset(image.ResourceRva(), image.ResourceSize(), "the resource directory");
    const ResourceTree tree(reader, base, image.ResourceSize());
    const std::string what = "resource " + std::string(typeName) + " " + std::to_string(id);

    const std::optional<uint32_t> types =
        Subdirectory(tree.Entries(0, "the resource type directory"), [&](uint32_t name) {
            return (name & highBit) && tree.NameEquals(name & ~highBit, typeName, "a type name");
        });
    if (!types) {
        return std::nullopt;
    }
    const std::optional<uint32_t> names =
        Subdirectory(tree.Entries(*types, "the " + std::string(typeName) + " directory"),
                     [&](uint32_t name) { return name == id; });
    if (!names) {
        return std::nullopt;
    }
    const std::vector<ResourceTree::Entry> languages =
        tree.Entries(*names, "the language directory of " + what);
    if (languages.empty() || (languages.front().target & highBit)) {
        return std::nullopt;
    }
    const auto [rva, size] = tree.Data(languages.front().target, "the data entry of " + what);
    return reader.Bytes(image.FileOffset(rva, size, "the data of " + what), size);
}

std::vector<uint8_t> ReadModuleFile(const std::filesystem::path& file) {
    // The callers name the file their own way.
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error) {
        throw ModuleFileError("cannot open it: " + error.message());
    }
    if (size > maximumModuleFileBytes) {
        throw ModuleFileError("it is larger than " + std::to_string(maximumModuleFileBytes) +
                              " bytes");
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        throw ModuleFileError("cannot read it");
    }
    return bytes;
}

} // namespace veltane::host
