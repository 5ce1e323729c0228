/*
 * Decodes a module's property list into a ModuleDescription and stops at the first property that
 * fails its check. DescribeModule sets the order of the checks, while ListChecker fetches and
 * converts the single properties and puts the file's shown name in front of each failure. The
 * scripting event alone may be absent; every other property asked for is required.
 */
#include "host/program/ModuleDescription.h"

#include "contract/HostDescriptors.h"
#include "host/core/PrintableText.h"
#include "host/program/FourCharCodeText.h"
#include "host/program/JobError.h"
#include "host/program/TextEncoding.h"

using veltane::host::PiplProperty;
using veltane::host::PropertyList;

namespace {

constexpr uint32_t filterKind = FourCharCode("KRFL");

// Keeps a reference to the list, which must outlive the checker, but its own copy of the shown
// name.
class ListChecker {
public:
    ListChecker(const PropertyList& list, std::string shown)
        : list_(list), file_(std::move(shown)) {}

    [[noreturn]] void Fail(const std::string& what) const { throw JobError(file_ + ": " + what); }

    // The array type admits only keys of four characters plus the closing zero, so a literal of
    // another length does not compile.
    const PiplProperty& Required(const char (&key)[5]) const {
        const PiplProperty* const property = list_.Find(FourCharCode(key));
        if (property == nullptr) {
            Fail(std::string("the property list has no '") + key + "' property");
        }
        return *property;
    }

    // `pascal` selects the stored form: a length-prefixed string when true, a zero-terminated one
    // when false. An empty text is refused like an unreadable one.
    std::string Text(const char (&key)[5], bool pascal) const {
        const PiplProperty& property = Required(key);
        const std::optional<std::string> text =
            pascal ? veltane::host::PascalStringOf(property) : veltane::host::CStringOf(property);
        if (!text || text->empty()) {
            Fail(std::string("the '") + key + "' property does not hold a text");
        }
        return *text;
    }

    uint32_t Number(const char (&key)[5], size_t offset = 0) const {
        const std::optional<uint32_t> value = veltane::host::UInt32Of(Required(key), offset);
        if (!value) {
            Fail(std::string("the '") + key + "' property is too short");
        }
        return *value;
    }

    // A missing property is no error and gives an empty result; one that is present but malformed
    // refuses the whole module.
    std::optional<ScriptingEvent> Event() const {
        const PiplProperty* const property = list_.Find(FourCharCode("hstm"));
        if (property == nullptr) {
            return std::nullopt;
        }
        // Version, class, event, terminology id, then a zero-terminated text.
        const auto& data = property->data;
        bool terminated = false;
        // Four fields of four bytes fill bytes 0 to 15, so the text starts at 16 and even an empty
        // one needs its zero there, which makes 17 bytes the least size.
        for (size_t i = 16; i < data.size(); ++i) {
            terminated = terminated || data[i] == 0;
        }
        if (data.size() < 17 || !terminated) {
            Fail("the 'hstm' property is malformed");
        }
        ScriptingEvent event;
        // The size check above covers these reads: the last one takes bytes 12 to 15.
        event.eventClass = *veltane::host::UInt32Of(*property, 4);
        event.eventId = *veltane::host::UInt32Of(*property, 8);
        event.terminologyId = static_cast<int32_t>(*veltane::host::UInt32Of(*property, 12));
        return event;
    }

private:
    const PropertyList& list_;
    std::string file_;
};

} // namespace

std::string InterfaceVersionText(uint32_t version) {
    // The high half is the major version and the low half the minor: 0x00040001 gives "4.1".
    return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

ModuleDescription DescribeModule(const PropertyList& list, const std::filesystem::path& file,
                                 const std::string& shown) {
    ModuleDescription module;
    module.file = file;
    module.shownName = shown.empty() ? veltane::host::ShownFileName(file) : shown;
    const ListChecker check(list, module.shownName);

    // The kind is tested first, so that a module of another kind is named as such and not blamed
    // for lacking a filter's properties.
    const uint32_t kind = check.Number("kind");
    if (kind != filterKind) {
        check.Fail("not a filter module (kind " + DescribeFourCharCode(kind) + ")");
    }
    module.name = check.Text("name", true);
    module.category = check.Text("catg", true);
    module.interfaceVersion = check.Number("vers");
    // Only the major half is limited: 0x0004FFFF passes, while 0x00050000 gives 5 and is refused.
    const uint32_t major = module.interfaceVersion >> 16;
    if (major < 1 || major > highestInterfaceMajor) {
        check.Fail("speaks interface version " + InterfaceVersionText(module.interfaceVersion) +
                   "; the host speaks 1.0 to 4.x");
    }
    module.entryName = check.Text("wx86", false);
    const std::optional<AcceptedModes> modes = DecodeAcceptedModes(check.Required("mode").data);
    if (!modes) {
        check.Fail("the 'mode' property is too short");
    }
    module.modes = *modes;
    module.event = check.Event();
    return module;
}
