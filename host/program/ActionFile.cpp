/*
 * Writes a recorded action as JSON text and reads such text back, reporting what does not fit as a
 * JobError. Writing goes entry by entry and picks the fields by the type each value holds. Reading
 * runs in a fixed order: the UTF-8 check, the parse with a callback that watches nesting and
 * repeated members, then ActionReader, which walks the parsed document and builds the
 * RecordedAction. Both directions share the format tag, the version and the spelling of codes, so
 * a change to one side needs its match in the other.
 */
#include "host/program/ActionFile.h"

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/PrintableText.h"
#include "host/program/FourCharCodeText.h"
#include "host/program/JobError.h"

using veltane::host::DescriptorEntry;
using veltane::host::EnumValue;
using veltane::host::PrintableText;
using Json = nlohmann::ordered_json;

namespace {

// The reader demands exactly the tag and version that FormatActionJson writes, so changing either
// refuses files written before.
constexpr const char* formatTag = "krfhost action";
constexpr int formatVersion = 1;
constexpr size_t maximumEntries = 256;
// Root object, descriptor list and entry make three levels, so a well-formed action stays within
// this.
constexpr int maximumDepth = 4;

// A code without a text form is written as its number, which ActionReader::Code accepts too, so it
// can be read back.
Json CodeJson(uint32_t code) {
    if (const auto text = FourCharCodeToText(code)) {
        return *text;
    }
    return code;
}

// Reads one JSON document's fields, naming the place of every fault.
class ActionReader {
public:
    explicit ActionReader(std::string name) : name_(std::move(name)) {}

    // Being noreturn lets Code and Integer end in a call to this without returning a value.
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw JobError(name_ + " is not a valid action: " + where + " " + what);
    }

    const Json& Field(const Json& object, const std::string& where, const char* key) const {
        const auto found = object.find(key);
        if (found == object.end()) {
            Fail(where, std::string("lacks \"") + key + "\"");
        }
        return *found;
    }

    // Refusing unknown fields makes a misspelled name an error instead of something silently
    // ignored.
    void OnlyFields(const Json& object, const std::string& where,
                    std::initializer_list<const char*> allowed) const {
        for (const auto& [key, value] : object.items()) {
            bool known = false;
            for (const char* name : allowed) {
                known = known || key == name;
            }
            if (!known) {
                Fail(where, "has an unknown field \"" + PrintableText(key) + "\"");
            }
        }
    }

    // Text that is no code, a negative number, a fraction and a number above 32 bits all end at
    // the Fail below.
    uint32_t Code(const Json& value, const std::string& where) const {
        if (value.is_string()) {
            if (const auto code = FourCharCodeFromText(value.get<std::string>())) {
                return *code;
            }
        } else if (value.is_number_unsigned() &&
                   value.get<uint64_t>() <= std::numeric_limits<uint32_t>::max()) {
            return static_cast<uint32_t>(value.get<uint64_t>());
        }
        Fail(where, "must be a four-character code");
    }

    // Both bounds are inclusive, and high must not be negative because it is compared as unsigned.
    // A number written with a fraction, such as 7.0, is refused even when it is whole.
    int64_t Integer(const Json& value, const std::string& where, int64_t low, int64_t high) const {
        if (value.is_number_integer()) {
            // nlohmann keeps non-negative integers as unsigned. Comparing with high before the
            // cast stops a value above the int64_t range from turning negative and passing as
            // small.
            if (value.is_number_unsigned()) {
                const uint64_t number = value.get<uint64_t>();
                if (number <= static_cast<uint64_t>(high) && static_cast<int64_t>(number) >= low) {
                    return static_cast<int64_t>(number);
                }
            } else {
                const int64_t number = value.get<int64_t>();
                if (number >= low && number <= high) {
                    return number;
                }
            }
        }
        Fail(where,
             "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    }

    // The type is read before the fields are checked because it decides which are allowed:
    // enumType belongs to an enumerated entry and is unknown in the others.
    DescriptorEntry Entry(const Json& item, const std::string& where) const {
        if (!item.is_object()) {
            Fail(where, "must be an object");
        }
        DescriptorEntry entry;
        entry.key = Code(Field(item, where, "key"), where + " key");
        const uint32_t type = Code(Field(item, where, "type"), where + " type");
        const Json& value = Field(item, where, "value");
        const std::string valueWhere = where + " value";
        if (type == veltane::host::typeDouble) {
            OnlyFields(item, where, {"key", "type", "value"});
            // A whole number is accepted here, so 3 reads as 3.0.
            if (!value.is_number() || !std::isfinite(value.get<double>())) {
                Fail(valueWhere, "must be a finite number");
            }
            entry.value = value.get<double>();
        } else if (type == veltane::host::typeEnumerated) {
            OnlyFields(item, where, {"key", "type", "enumType", "value"});
            const uint32_t enumType = Code(Field(item, where, "enumType"), where + " enumType");
            entry.value = EnumValue{enumType, Code(value, valueWhere)};
        } else if (type == veltane::host::typeInteger) {
            OnlyFields(item, where, {"key", "type", "value"});
            entry.value =
                static_cast<int32_t>(Integer(value, valueWhere, std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max()));
        } else if (type == veltane::host::typeBoolean) {
            OnlyFields(item, where, {"key", "type", "value"});
            if (!value.is_boolean()) {
                Fail(valueWhere, "must be true or false");
            }
            entry.value = value.get<bool>();
        } else {
            Fail(where + " type", "must be \"doub\", \"enum\", \"long\" or \"bool\"");
        }
        return entry;
    }

    RecordedAction Action(const Json& root) const {
        if (!root.is_object()) {
            Fail("the document", "must be an object");
        }
        OnlyFields(root, "the document", {"format", "version", "event", "playInfo", "descriptor"});
        const Json& format = Field(root, "the document", "format");
        if (!format.is_string() || format.get<std::string>() != formatTag) {
            Fail("\"format\"", std::string("must be \"") + formatTag + "\"");
        }
        // The wide range only serves the message: version 2 passes it and gets "must be 1", while
        // 5000 is refused by Integer.
        if (Integer(Field(root, "the document", "version"), "\"version\"", 0, 1000) !=
            formatVersion) {
            Fail("\"version\"", "must be 1");
        }
        RecordedAction action;
        const Json& event = Field(root, "the document", "event");
        if (!event.is_object()) {
            Fail("\"event\"", "must be an object");
        }
        OnlyFields(event, "\"event\"", {"class", "id"});
        action.eventClass = Code(Field(event, "\"event\"", "class"), "the event class");
        action.eventId = Code(Field(event, "\"event\"", "id"), "the event id");
        // Integer has checked the range, so the cast cannot change the value: 40000 is refused
        // rather than wrapped to a negative number.
        action.playInfo = static_cast<int16_t>(
            Integer(Field(root, "the document", "playInfo"), "\"playInfo\"",
                    std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
        const Json& entries = Field(root, "the document", "descriptor");
        if (!entries.is_array()) {
            Fail("\"descriptor\"", "must be a list of entries");
        }
        if (entries.size() > maximumEntries) {
            Fail("\"descriptor\"", "has more than " + std::to_string(maximumEntries) + " entries");
        }
        // Keys are compared as decoded numbers, so one key spelled once as text and once as a
        // whole number still counts as repeated.
        std::set<uint32_t> keys;
        for (size_t i = 0; i < entries.size(); ++i) {
            // Entries are counted from 1 in messages, so entries[0] is "descriptor entry 1".
            const std::string where = "descriptor entry " + std::to_string(i + 1);
            DescriptorEntry entry = Entry(entries[i], where);
            if (!keys.insert(entry.key).second) {
                Fail(where, "repeats the key " + DescribeFourCharCode(entry.key));
            }
            action.descriptor.entries.push_back(std::move(entry));
        }
        return action;
    }

private:
    std::string name_;
};

// nlohmann's messages start with an internal tag in brackets.
std::string WithoutTag(const std::string& message) {
    // Searching backwards from position 0 can only match at the start, which makes it a prefix
    // test. "[json.exception.parse_error.101] parse error" becomes "parse error", and a message
    // without the tag is returned whole.
    const size_t close = message.find("] ");
    return message.rfind("[json.exception", 0) == 0 && close != std::string::npos
               ? message.substr(close + 2)
               : message;
}

} // namespace

std::string FormatActionJson(const RecordedAction& action) {
    // A default Json is null, so an action without entries would be written as null, which the
    // reader refuses; an explicit array gives [].
    Json entries = Json::array();
    for (const DescriptorEntry& entry : action.descriptor.entries) {
        Json item;
        item["key"] = CodeJson(entry.key);
        item["type"] = CodeJson(entry.TypeCode());
        if (const auto* number = std::get_if<double>(&entry.value)) {
            // JSON has no infinities or NaN; such an action could not be replayed.
            if (!std::isfinite(*number)) {
                throw JobError("the module recorded " + DescribeFourCharCode(entry.key) +
                               " as a value that is not a finite number; the action is not "
                               "written");
            }
            item["value"] = *number;
        } else if (const auto* enumerated = std::get_if<EnumValue>(&entry.value)) {
            item["enumType"] = CodeJson(enumerated->type);
            item["value"] = CodeJson(enumerated->code);
        } else if (const auto* integer = std::get_if<int32_t>(&entry.value)) {
            item["value"] = *integer;
        } else {
            // The last branch takes bool for granted: a further alternative in the variant needs a
            // branch of its own, or std::get throws here.
            item["value"] = std::get<bool>(entry.value);
        }
        entries.push_back(std::move(item));
    }
    Json root;
    root["format"] = formatTag;
    root["version"] = formatVersion;
    // nlohmann turns a list of pairs that each begin with a string into an object, not an array.
    root["event"] = {{"class", CodeJson(action.eventClass)}, {"id", CodeJson(action.eventId)}};
    root["playInfo"] = action.playInfo;
    root["descriptor"] = std::move(entries);
    return root.dump(2) + "\n";
}

namespace {

// Where the text stops being UTF-8, if it does: the JSON reader would otherwise report a syntax
// error at a character it cannot show.
std::optional<size_t> FirstNonUtf8Byte(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        const auto lead = uint8_t(text[at]);
        // Length 0 marks bytes that cannot lead a character: continuation bytes, 0xC0 and 0xC1,
        // which could only begin overlong forms, and 0xF5 upwards, which would pass U+10FFFF.
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xC2 && lead < 0xE0 ? 2
                              : lead >= 0xE0 && lead < 0xF0 ? 3
                              : lead >= 0xF0 && lead < 0xF5 ? 4
                                                            : 0;
        // The subtraction cannot wrap, since at is below the size, and it keeps the loop below
        // from reading past the end of a cut character.
        if (length == 0 || text.size() - at < length) {
            return at;
        }
        // The mask keeps the lead byte's payload bits. For the bytes E2 82 AC the length is 3 and
        // the mask 0x0F, so code goes from 0x2 to 0x82 to 0x20AC.
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            const auto next = uint8_t(text[at + i]);
            if ((next & 0xC0) != 0x80) {
                return at;
            }
            code = code << 6 | (next & 0x3F);
        }
        // Indexed by length, the least code point that needs that many bytes. E0 80 80 decodes to
        // 0, below 0x800, and is refused as overlong; surrogates are refused as well.
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
            return at;
        }
        at += length;
    }
    return std::nullopt;
}

void RequireUtf8(std::string_view text, const std::string& name) {
    // Tested first because 0xFF and 0xFE lead no UTF-8 character, and the general check would only
    // name byte 1 instead of the real encoding.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        throw JobError(name + " is UTF-16 text; action files are UTF-8");
    }
    if (const std::optional<size_t> at = FirstNonUtf8Byte(text)) {
        throw JobError(name + " is not UTF-8 text: byte " + std::to_string(*at + 1) +
                       " begins no UTF-8 character; action files are UTF-8");
    }
}

} // namespace

RecordedAction ParseActionJson(std::string_view text, const std::string& name) {
    RequireUtf8(text, name);
    bool tooDeep = false;
    // JSON leaves a repeated member to the reader, and the last one would win unseen.
    std::vector<std::set<std::string>> members;
    std::optional<std::string> repeated;
    // members holds one set of names for each open object, so the same name in two different
    // entries is no repeat. Only the first repeated name is kept for the message.
    const auto limitDepth = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth > maximumDepth) {
            // Returning false drops the value but does not stop the parse, so the flag has to
            // carry the fault past it.
            tooDeep = true;
            return false;
        }
        if (event == Json::parse_event_t::object_start) {
            members.emplace_back();
        } else if (event == Json::parse_event_t::object_end && !members.empty()) {
            members.pop_back();
        } else if (event == Json::parse_event_t::key && !members.empty() && !repeated &&
                   !members.back().insert(parsed.get<std::string>()).second) {
            repeated = parsed.get<std::string>();
        }
        return true;
    };
    Json root;
    try {
        // A syntax error anywhere in the text is thrown from here and so is reported ahead of
        // depth or repeats.
        root = Json::parse(text.begin(), text.end(), limitDepth);
    } catch (const Json::exception& error) {
        throw JobError(name + " is not valid JSON: " + PrintableText(WithoutTag(error.what())));
    }
    const ActionReader reader(name);
    // Checked before the fields are read, because the dropped values would otherwise show up as
    // misleading faults.
    if (tooDeep) {
        reader.Fail("the document", "nests deeper than an action does");
    }
    if (repeated) {
        reader.Fail("an object", "has the member \"" + PrintableText(*repeated) + "\" twice");
    }
    return reader.Action(root);
}
