/*
 * Turns the command's words into a CommandLine, or throws UsageError with a message that quotes or
 * names what was wrong. ParseCommandLine looks for a request for help first, then picks a parser
 * by the first word and fills only the part of the result that belongs to that command. The smooth
 * and batch commands share one loop over a table of options, while modules, about and gui accept
 * short lists of their own; these loops take options apart with TakeOption and store values
 * through SetOnce. The value parsers after the anonymous namespace check ranges as they convert,
 * so an out-of-range number stops the parse instead of being clamped. An option's path is checked
 * only for not being empty. The two text functions at the end print the table and the usage.
 */
#include "host/program/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include "contract/Vocabulary.h"
#include "host/program/JobError.h"
#include "host/program/SliderValues.h"

namespace {

// Being noreturn, this lets a function that must return a value end in a call to it, as
// ParseQuality and ParseCommandLine do, without a return statement after it.
[[noreturn]] void Fail(const std::string& message) {
    throw UsageError(message);
}

// The whole text as one decimal number; no spaces, signs other than '-', hex or words.
std::optional<double> ParseDecimal(const std::string& text) {
    // The character test keeps out words that from_chars would accept, such as "inf" and "nan". A
    // plus sign passes here for the sake of exponents like "1e+2", but a leading one, as in "+5",
    // is still refused by from_chars.
    if (text.empty() || text.find_first_not_of("0123456789.-+eE") != std::string::npos) {
        return std::nullopt;
    }
    double value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The number must reach the end of the text: "1.5-2" has only permitted characters but parsing
    // stops after "1.5", so it is refused. "1e999" comes back as out of range.
    if (error != std::errc() || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Reads a whole decimal number with an optional minus sign. Empty text, a plus sign, spaces,
// trailing characters and values beyond 64 bits give nullopt. Callers that must refuse a minus
// sign check for digits themselves before calling.
std::optional<int64_t> ParseInteger(const std::string& text) {
    int64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Links a row of the option table to its case in ParseSmoothOptions. A new option needs an id
// here, a row in the table and a case in that switch; the switch has no default, so an id without
// a case would be accepted on the command line and then ignored.
enum class OptionId {
    radius,
    threshold,
    quality,
    mode,
    rect,
    mask,
    planes,
    memory,
    threads,
    times,
    record,
    action,
    modules,
    module,
    displayDump,
    dialog,
    failAllocationsAfter,
    rowPadding,
    misalign,
    maxRequest,
    failAdvanceState,
    serveLog,
    failDisplay
};

// The kind decides how the option's text is handled: a flag takes no value, a path must not be
// empty, and a value goes as it is to a parser that judges it.
struct KnownOption {
    OptionId id;
    OptionValueKind kind;
};

// Every option of the smooth command; the modules command takes --modules only.
const std::map<std::string, KnownOption>& SmoothOptionTable() {
    // Built on the first call and shared by later ones. The map keeps the names in sorted order,
    // which is also the order of the lines OptionKindsText writes.
    static const std::map<std::string, KnownOption> table = {
        {"--radius", {OptionId::radius, OptionValueKind::value}},
        {"--threshold", {OptionId::threshold, OptionValueKind::value}},
        {"--quality", {OptionId::quality, OptionValueKind::value}},
        {"--mode", {OptionId::mode, OptionValueKind::value}},
        {"--rect", {OptionId::rect, OptionValueKind::value}},
        {"--mask", {OptionId::mask, OptionValueKind::path}},
        {"--planes", {OptionId::planes, OptionValueKind::value}},
        {"--memory", {OptionId::memory, OptionValueKind::value}},
        {"--threads", {OptionId::threads, OptionValueKind::value}},
        {"--times", {OptionId::times, OptionValueKind::path}},
        {"--record", {OptionId::record, OptionValueKind::path}},
        {"--action", {OptionId::action, OptionValueKind::path}},
        {"--modules", {OptionId::modules, OptionValueKind::path}},
        {"--module", {OptionId::module, OptionValueKind::path}},
        {"--display-dump", {OptionId::displayDump, OptionValueKind::path}},
        {"--dialog", {OptionId::dialog, OptionValueKind::flag}},
        {"--fail-allocations-after", {OptionId::failAllocationsAfter, OptionValueKind::value}},
        {"--row-padding", {OptionId::rowPadding, OptionValueKind::value}},
        {"--misalign", {OptionId::misalign, OptionValueKind::value}},
        {"--max-request", {OptionId::maxRequest, OptionValueKind::value}},
        {"--fail-advance-state", {OptionId::failAdvanceState, OptionValueKind::value}},
        {"--serve-log", {OptionId::serveLog, OptionValueKind::path}},
        {"--fail-display", {OptionId::failDisplay, OptionValueKind::value}},
    };
    return table;
}

// Looks only in the smooth table, even when called for the other commands. A name that is not
// there counts as taking a value.
bool IsFlag(const std::string& name) {
    const auto known = SmoothOptionTable().find(name);
    return known != SmoothOptionTable().end() && known->second.kind == OptionValueKind::flag;
}

// A lone "-" and an empty word are not options and so count as positional. A word like "-5" does
// look like an option here, but the value after an option never passes this test, so "--radius -5"
// reaches the range check and is refused there.
bool IsOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

// Splits "--name=value" and "--name value" forms; advances index past what it used.
struct OptionArgument {
    // The option with its dashes and without any "=value" part, as it appears in the table and in
    // messages.
    std::string name;
    // Empty for a flag, and also for a form such as "--mask=", which PathValue or the value's
    // parser then refuses.
    std::string value;
};

// A switch takes no value, in either form.
bool IsFlag(const std::string& name);

// An option the command does not know is named as such, before any value is looked for: alone
// at the end of the line it would otherwise seem to want one.
OptionArgument TakeOption(const std::vector<std::string>& arguments, size_t& index,
                          const std::function<bool(const std::string&)>& known) {
    // The index moves past the option at once, and past a separate value only in the last return,
    // so the calling loop continues at the first unused word and must not advance it again.
    const std::string& argument = arguments[index++];
    const size_t equals = argument.find('=');
    if (!known(argument.substr(0, equals))) {
        Fail("unknown option '" + argument.substr(0, equals) + "'");
    }
    // Only the first '=' separates, so "--mask=a=b.png" gives the name "--mask" and the value
    // "a=b.png".
    if (equals != std::string::npos) {
        const std::string name = argument.substr(0, equals);
        if (IsFlag(name)) {
            Fail("option " + name + " takes no value");
        }
        return {name, argument.substr(equals + 1)};
    }
    if (IsFlag(argument)) {
        return {argument, ""};
    }
    if (index >= arguments.size()) {
        Fail("option " + argument + " needs a value");
    }
    // The next word is the value whatever it looks like: "--radius --mask" takes "--mask" as the
    // radius, which then fails as not being a number.
    return {argument, arguments[index++]};
}

std::string PathValue(const OptionArgument& option) {
    if (option.value.empty()) {
        Fail("option " + option.name + " needs a file name");
    }
    return option.value;
}

// Stores an option's value and refuses a second one, so a repeated option never silently overrides
// the first. The value is parsed before the call, so a malformed second value is reported as
// malformed rather than as given twice. T is deduced from both the slot and the value, so a parser
// must return exactly the type the slot holds.
template <typename T> void SetOnce(std::optional<T>& slot, T value, const std::string& name) {
    if (slot) {
        Fail("option " + name + " is given twice");
    }
    slot = std::move(value);
}

// The smooth command's options; every other word goes to `positional`.
SmoothOptions ParseSmoothOptions(const std::vector<std::string>& arguments,
                                 std::vector<std::string>& positional) {
    SmoothOptions options;
    // Word 0 is the command itself. ParseBatch relies on this too and passes its command word
    // along at the front.
    size_t index = 1;
    while (index < arguments.size()) {
        const std::string& argument = arguments[index];
        if (argument == "--") {
            // The "--" is dropped and the words after it are positional even with a leading dash:
            // "smooth -- -a.png out.png" reads "-a.png" as its input.
            positional.insert(positional.end(), arguments.begin() + index + 1, arguments.end());
            break;
        }
        if (!IsOption(argument)) {
            positional.push_back(argument);
            ++index;
            continue;
        }
        const OptionArgument option = TakeOption(arguments, index, [](const std::string& name) {
            return SmoothOptionTable().contains(name);
        });
        // The lookup cannot miss, because TakeOption has already refused names that the table does
        // not contain; that is why the iterator is used without a check.
        const auto known = SmoothOptionTable().find(option.name);
        // Paths are checked for being empty here, once for the cases below that store them as they
        // are. An empty text of the value kind is left to its parser to refuse.
        const std::string value =
            known->second.kind == OptionValueKind::path ? PathValue(option) : option.value;
        switch (known->second.id) {
        case OptionId::radius:
            SetOnce(options.radius, ParseParameterValue(option.name, value), option.name);
            break;
        case OptionId::threshold:
            SetOnce(options.threshold, ParseParameterValue(option.name, value), option.name);
            break;
        case OptionId::quality:
            SetOnce(options.quality, ParseQuality(value), option.name);
            break;
        case OptionId::mode:
            SetOnce(options.mode, ParseMode(value), option.name);
            break;
        case OptionId::rect:
            SetOnce(options.rect, ParseRect(value), option.name);
            break;
        case OptionId::planes:
            SetOnce(options.planes, ParsePlanes(value), option.name);
            break;
        case OptionId::memory:
            SetOnce(options.memory, ParseMemory(value), option.name);
            break;
        case OptionId::threads:
            SetOnce(options.threads, ParseThreads(value), option.name);
            break;
        case OptionId::times:
            SetOnce(options.times, value, option.name);
            break;
        case OptionId::mask:
            SetOnce(options.mask, value, option.name);
            break;
        case OptionId::record:
            SetOnce(options.record, value, option.name);
            break;
        case OptionId::action:
            SetOnce(options.action, value, option.name);
            break;
        case OptionId::modules:
            SetOnce(options.modulesFolder, value, option.name);
            break;
        case OptionId::module:
            SetOnce(options.module, value, option.name);
            break;
        case OptionId::displayDump:
            SetOnce(options.displayDump, value, option.name);
            break;
        case OptionId::dialog:
            // The dialog switch is a plain bool rather than an optional, so the check for a repeat
            // is written out instead of going through SetOnce.
            if (options.dialog) {
                Fail("option " + option.name + " is given twice");
            }
            options.dialog = true;
            break;
        case OptionId::failAllocationsAfter:
            // Zero is accepted here because the number says how many allocations come before the
            // failures. The display option below names a call counted from 1, so its smallest
            // value is 1.
            SetOnce(options.difficult.failAllocationsAfter,
                    ParseCount(option.name, value, 0, std::numeric_limits<int32_t>::max()),
                    option.name);
            break;
        case OptionId::rowPadding:
            SetOnce(options.difficult.rowPadding, ParseCount(option.name, value, 0, 4096),
                    option.name);
            break;
        case OptionId::misalign:
            SetOnce(options.difficult.misalign, ParseCount(option.name, value, 0, 63), option.name);
            break;
        case OptionId::maxRequest:
            SetOnce(options.difficult.maxRequest, ParseBytes(option.name, value), option.name);
            break;
        case OptionId::failAdvanceState:
            SetOnce(options.difficult.failAdvanceState, ParseRequestFault(value), option.name);
            break;
        case OptionId::serveLog:
            SetOnce(options.difficult.serveLog, value, option.name);
            break;
        case OptionId::failDisplay:
            SetOnce(options.difficult.failDisplay,
                    ParseCount(option.name, value, 1, std::numeric_limits<int32_t>::max()),
                    option.name);
            break;
        }
    }
    return options;
}

SmoothOptions ParseSmooth(const std::vector<std::string>& arguments) {
    std::vector<std::string> positional;
    SmoothOptions options = ParseSmoothOptions(arguments, positional);
    // With too many words the third one is named, since the first two would have been the input
    // and the output.
    if (positional.size() != 2) {
        Fail(positional.size() < 2 ? "smooth needs an input and an output image"
                                   : "unexpected argument '" + positional[2] + "'");
    }
    options.input = positional[0];
    options.output = positional[1];
    // An empty quoted argument counts as a word and passes the count above, so the names are
    // checked separately.
    if (options.input.empty() || options.output.empty()) {
        Fail("smooth needs an input and an output image");
    }
    return options;
}

// The smooth options but those that name one image's files or ask for a person, and
// --image-memory.
BatchOptions ParseBatch(const std::vector<std::string>& arguments) {
    static const std::string imageMemory = "--image-memory";
    BatchOptions batch;
    std::vector<std::string> rest;
    // Starts at 0, unlike the other loops, so that the command word is copied to the front of
    // `rest`, where ParseSmoothOptions skips it. Starting at 1 would make that function skip the
    // first real argument. The option for image memory is taken out here because the smooth table
    // does not hold it and would call it unknown.
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--") {
            // The "--" is copied along with what follows it, so ParseSmoothOptions still sees
            // where the options end. Without it, "batch -- --radius 5" would set a radius instead
            // of being refused for an unexpected argument.
            rest.insert(rest.end(), arguments.begin() + index, arguments.end());
            break;
        }
        std::optional<std::string> value;
        if (argument == imageMemory) {
            if (index + 1 >= arguments.size()) {
                Fail("option " + imageMemory + " needs a value");
            }
            value = arguments[++index];
        } else if (argument.starts_with(imageMemory + "=")) {
            // For "--image-memory=" this is an empty text but still a value, so ParseBytes refuses
            // it with a message about the number of bytes.
            value = argument.substr(imageMemory.size() + 1);
        }
        if (value) {
            SetOnce(batch.imageMemory, ParseBytes(imageMemory, *value), imageMemory);
        } else {
            rest.push_back(argument);
        }
    }
    std::vector<std::string> positional;
    batch.smooth = ParseSmoothOptions(rest, positional);
    if (!positional.empty()) {
        Fail("unexpected argument '" + positional[0] +
             "': batch reads its images from standard input, one job a line");
    }
    const SmoothOptions& options = batch.smooth;
    // These options parse like the others and are refused afterwards, so a malformed value or a
    // repeat is reported before the fact that the option does not apply. If several are given, the
    // first in this list is named.
    for (const auto& [given, name] : {std::pair{options.dialog, "--dialog"},
                                      {options.record.has_value(), "--record"},
                                      {options.displayDump.has_value(), "--display-dump"},
                                      {options.times.has_value(), "--times"},
                                      {options.difficult.serveLog.has_value(), "--serve-log"}}) {
        if (given) {
            Fail(std::string("option ") + name + " does not apply to batch");
        }
    }
    return batch;
}

// The options of the commands that name only where the modules are: --modules FOLDER and, where
// `module` is given, --module FILE.
void ParseModuleOptions(const std::vector<std::string>& arguments,
                        std::optional<std::string>& modulesFolder,
                        std::optional<std::string>* module) {
    // There is no "--" separator for these commands: it looks like an option and is refused as an
    // unknown one. Any positional word is refused as well.
    size_t index = 1;
    while (index < arguments.size()) {
        if (!IsOption(arguments[index])) {
            Fail("unexpected argument '" + arguments[index] + "'");
        }
        const OptionArgument option =
            TakeOption(arguments, index, [module](const std::string& name) {
                return name == "--modules" || (name == "--module" && module != nullptr);
            });
        if (option.name == "--modules") {
            SetOnce(modulesFolder, PathValue(option), option.name);
        } else if (option.name == "--module" && module != nullptr) {
            SetOnce(*module, PathValue(option), option.name);
        } else {
            Fail("unknown option '" + option.name + "'");
        }
    }
}

ModulesOptions ParseModules(const std::vector<std::string>& arguments) {
    ModulesOptions options;
    // The null pointer makes "--module" an unknown option for this command; ParseAbout passes its
    // slot instead and so accepts it.
    ParseModuleOptions(arguments, options.modulesFolder, nullptr);
    return options;
}

AboutOptions ParseAbout(const std::vector<std::string>& arguments) {
    AboutOptions options;
    ParseModuleOptions(arguments, options.modulesFolder, &options.module);
    return options;
}

// Takes at most one positional word, the image, before, between or after the options. As in
// ParseModuleOptions, "--" is not a separator here and is refused as an unknown option.
GuiOptions ParseGui(const std::vector<std::string>& arguments) {
    GuiOptions options;
    size_t index = 1;
    while (index < arguments.size()) {
        if (!IsOption(arguments[index])) {
            if (options.image) {
                Fail("unexpected argument '" + arguments[index] + "'");
            }
            options.image = arguments[index++];
            continue;
        }
        const OptionArgument option = TakeOption(arguments, index, [](const std::string& name) {
            return name == "--modules" || name == "--memory";
        });
        if (option.name == "--modules") {
            SetOnce(options.modulesFolder, PathValue(option), option.name);
        } else if (option.name == "--memory") {
            SetOnce(options.memory, ParseMemory(option.value), option.name);
        } else {
            Fail("unknown option '" + option.name + "'");
        }
    }
    return options;
}

} // namespace

// Reads a radius or threshold, both limits included. Exponents are allowed, so "1e1" is read as
// 10, while "0.05" is below the smallest value and is refused.
double ParseParameterValue(const std::string& option, const std::string& text) {
    const std::optional<double> value = ParseDecimal(text);
    if (!value) {
        Fail(option + " needs a number, not '" + text + "'");
    }
    if (*value < smallestRangeValue || *value > largestRangeValue) {
        Fail(option + " must be between 0.1 and 100.0, not " + text);
    }
    // The lookup works on the text as typed, not on the parsed number. Where it finds a slider
    // position, the value the dialog has for that position replaces the parsed one; other numbers
    // in range are kept as they were parsed.
    if (const std::optional<int16_t> position = SliderPositionOfText(text)) {
        return DialogValueOfPosition(*position);
    }
    return *value;
}

// The words must match exactly, in lower case: "High" is refused. The same holds for ParseMode.
int16_t ParseQuality(const std::string& text) {
    if (text == "low") {
        return 5;
    }
    if (text == "medium") {
        return 15;
    }
    if (text == "high") {
        return 40;
    }
    Fail("--quality must be low, medium or high, not '" + text + "'");
}

PlaneKind ParsePlanes(const std::string& text) {
    if (const std::optional<PlaneKind> kind = PlaneKindOfOption(text)) {
        return *kind;
    }
    Fail("--planes must be grey, rgb, cmyk, lab, multichannel or duotone, not '" + text + "'");
}

int16_t ParseMode(const std::string& text) {
    if (text == "normal") {
        return 0;
    }
    if (text == "edge-only") {
        return 1;
    }
    if (text == "overlay-edge") {
        return 2;
    }
    Fail("--mode must be normal, edge-only or overlay-edge, not '" + text + "'");
}

// Reads the sides in the order top, left, bottom, right: "10,20,110,220" gives a rectangle 100
// high and 200 wide. Bottom and right lie just outside the area, so "0,0,1,1" is the smallest
// accepted at the origin and "0,0,0,5" is empty.
AreaRect ParseRect(const std::string& text) {
    int32_t sides[4] = {};
    std::istringstream fields(text);
    std::string field;
    int count = 0;
    while (std::getline(fields, field, ',')) {
        const std::optional<int64_t> value = ParseInteger(field);
        // The count is tested before anything is stored, so a fifth field cannot write past the
        // array. An empty field, as in "1,,3,4", is no integer and fails here too.
        if (count == 4 || !value || *value < 0 || *value > 32767) {
            count = -1;
            break;
        }
        sides[count++] = static_cast<int32_t>(*value);
    }
    // getline yields no last empty field after a trailing comma, so "1,2,3,4," would count four
    // good fields; the look at the last character catches it.
    if (count != 4 || text.empty() || text.back() == ',') {
        Fail("--rect needs TOP,LEFT,BOTTOM,RIGHT as four whole numbers from 0 to 32767, not '" +
             text + "'");
    }
    const AreaRect rect{sides[0], sides[1], sides[2], sides[3]};
    if (rect.bottom <= rect.top || rect.right <= rect.left) {
        Fail("--rect " + text + " is empty: BOTTOM must exceed TOP and RIGHT must exceed LEFT");
    }
    return rect;
}

// Reads a size with an optional capital K, M or G in powers of 1024: "64M" becomes 64 times
// 1048576, which is 67108864. Lower-case units, signs and fractions are refused, and so is a unit
// without digits.
int32_t ParseBytes(const std::string& option, const std::string& text) {
    static const std::map<char, int64_t> units = {
        {'K', 1024}, {'M', 1024 * 1024}, {'G', 1024 * 1024 * 1024}};
    std::string digits = text;
    int64_t unit = 1;
    if (!digits.empty() && units.count(digits.back())) {
        unit = units.at(digits.back());
        digits.pop_back();
    }
    const std::optional<int64_t> value = digits.find_first_not_of("0123456789") == std::string::npos
                                             ? ParseInteger(digits)
                                             : std::nullopt;
    if (!value) {
        Fail(option + " needs a number of bytes (optionally with K, M or G), not '" + text + "'");
    }
    // Dividing the limit instead of multiplying the value keeps the test itself from overflowing.
    // For M the limit is 2047, so "2047M" passes and "2048M" does not; for G it is 1. After this
    // the product fits in 32 bits and the cast loses nothing.
    if (*value == 0 || *value > std::numeric_limits<int32_t>::max() / unit) {
        Fail(option + " must be from 1 byte to 2147483647 bytes, not " + text);
    }
    return static_cast<int32_t>(*value * unit);
}

int32_t ParseMemory(const std::string& text) {
    return ParseBytes("--memory", text);
}

// Reads a whole number from `smallest` to `largest`, both included. The digit test comes first
// because ParseInteger would accept a minus sign, even in "-0"; empty text passes that test and is
// refused by ParseInteger.
int32_t ParseCount(const std::string& option, const std::string& text, int32_t smallest,
                   int32_t largest) {
    const std::optional<int64_t> value = text.find_first_not_of("0123456789") == std::string::npos
                                             ? ParseInteger(text)
                                             : std::nullopt;
    if (!value || *value < smallest || *value > largest) {
        Fail(option + " must be a whole number from " + std::to_string(smallest) + " to " +
             std::to_string(largest) + ", not '" + text + "'");
    }
    return static_cast<int32_t>(*value);
}

// Reads N or N:CODE: "3:-108" sets request 3 and code -108, while "3" alone leaves the code at the
// default of RequestFault. The number is checked first, so ":5" is reported as a bad count.
RequestFault ParseRequestFault(const std::string& text) {
    const size_t colon = text.find(':');
    RequestFault fault;
    fault.request = ParseCount("--fail-advance-state", text.substr(0, colon), 1,
                               std::numeric_limits<int32_t>::max());
    if (colon == std::string::npos) {
        return fault;
    }
    const std::string codeText = text.substr(colon + 1);
    // Codes may be negative, so ParseInteger is used without the digit test of ParseCount. "3:"
    // leaves an empty text and "3:1:2" leaves "1:2"; both are refused.
    const std::optional<int64_t> code = ParseInteger(codeText);
    // 0 would tell the module that rectangles were delivered when none were.
    if (!code || *code == 0 || *code < std::numeric_limits<int16_t>::min() ||
        *code > std::numeric_limits<int16_t>::max()) {
        Fail("--fail-advance-state needs N or N:CODE with CODE a result code from -32768 to "
             "32767 other than 0, not '" +
             text + "'");
    }
    fault.code = static_cast<int16_t>(*code);
    return fault;
}

// Zero is refused rather than taken as a request for a default; leaving the option out is what
// keeps the slot empty.
int32_t ParseThreads(const std::string& text) {
    const std::optional<int64_t> value = text.find_first_not_of("0123456789") == std::string::npos
                                             ? ParseInteger(text)
                                             : std::nullopt;
    if (!value || *value < 1 || *value > mostEngineThreads) {
        Fail("--threads must be a whole number from 1 to " + std::to_string(mostEngineThreads) +
             ", not '" + text + "'");
    }
    return static_cast<int32_t>(*value);
}

// Expects the command word at index 0, without the program's own name before it; an option placed
// ahead of the command is reported as an unknown command.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    // A request for help anywhere before "--" wins over whatever else the line holds.
    const auto endOfOptions = std::find(arguments.begin(), arguments.end(), "--");
    // Without a "--" the search covers the whole line. With one it stops there, so "smooth --
    // --help out.png" treats "--help" as the input's name.
    const bool helpAsked =
        std::find_if(arguments.begin(), endOfOptions, [](const std::string& argument) {
            return argument == "--help" || argument == "-h";
        }) != endOfOptions;
    // The test for an empty line must come first, since the next one reads word 0. Returning here,
    // before any parser runs, is what lets help win over malformed options.
    if (arguments.empty() || arguments[0] == "help" || helpAsked) {
        line.kind = CommandKind::help;
        return line;
    }
    if (arguments[0] == "smooth") {
        line.kind = CommandKind::smooth;
        line.smooth = ParseSmooth(arguments);
        return line;
    }
    if (arguments[0] == "batch") {
        line.kind = CommandKind::batch;
        line.batch = ParseBatch(arguments);
        return line;
    }
    if (arguments[0] == "modules") {
        line.kind = CommandKind::modules;
        line.modules = ParseModules(arguments);
        return line;
    }
    if (arguments[0] == "about") {
        line.kind = CommandKind::about;
        line.about = ParseAbout(arguments);
        return line;
    }
    if (arguments[0] == "path-options") {
        if (arguments.size() > 1) {
            Fail("unexpected argument '" + arguments[1] + "'");
        }
        line.kind = CommandKind::pathOptions;
        return line;
    }
    if (arguments[0] == "gui") {
        line.kind = CommandKind::gui;
        line.gui = ParseGui(arguments);
        return line;
    }
    Fail("unknown command '" + arguments[0] + "'");
}

// Writes one line per option, its name and its kind, such as "--action path". It comes straight
// from the smooth table, so a new row appears without a change here, but "--image-memory", which
// ParseBatch handles itself, is not listed.
std::string OptionKindsText() {
    std::string text;
    for (const auto& [name, known] : SmoothOptionTable()) {
        switch (known.kind) {
        case OptionValueKind::path:
            text += name + " path\n";
            break;
        case OptionValueKind::value:
            text += name + " value\n";
            break;
        case OptionValueKind::flag:
            text += name + " flag\n";
            break;
        }
    }
    return text;
}

// This text is written by hand and not built from the table. A new option, or a changed limit such
// as the 4096 of the row padding or the 63 of the misalignment, has to be updated here as well as
// in the parser.
std::string UsageText() {
    return "usage: krfhost smooth IN OUT [--radius R] [--threshold T] [--quality low|medium|high]\n"
           "                      [--mode normal|edge-only|overlay-edge]\n"
           "                      [--rect TOP,LEFT,BOTTOM,RIGHT] [--mask MASK]\n"
           "                      [--planes grey|rgb|cmyk|lab|multichannel|duotone]\n"
           "                      [--memory BYTES] [--threads N] [--times TIMES.json]\n"
           "                      [--record ACTION.json] [--action ACTION.json]\n"
           "                      [--modules FOLDER] [--module FILE] [--dialog]\n"
           "                      [--display-dump DIR]\n"
           "                      [--fail-allocations-after N] [--row-padding BYTES]\n"
           "                      [--misalign BYTES] [--max-request BYTES]\n"
           "                      [--fail-advance-state N[:CODE]] [--serve-log FILE]\n"
           "                      [--fail-display N]\n"
           "       krfhost batch [the options of smooth but --dialog, --record, --display-dump,\n"
           "                     --times and --serve-log] [--image-memory BYTES]\n"
           "       krfhost modules [--modules FOLDER]\n"
           "       krfhost about [--modules FOLDER] [--module FILE]\n"
           "       krfhost path-options\n"
           "       krfhost gui [IMAGE] [--modules FOLDER] [--memory BYTES]\n"
           "\n"
           "Radius and Threshold take 0.1 to 100.0; options left out keep the module's values.\n"
           "--dialog shows the module's dialog, opening with the values given; about shows its\n"
           "about box.\n"
           "Images: PNG, BMP, TGA, JPEG, PBM, PGM, PPM and PAM in; PNG, BMP, TGA, JPEG and PAM\n"
           "out.\n"
           "--planes says what the input's planes are: grey (1) or RGB (3), CMYK (4), Lab (3) or\n"
           "duotone (1), each with one more for alpha, or multichannel (1 to 16 planes of their\n"
           "own, no alpha). Without it a PAM's tuple type says (GRAYSCALE, RGB, CMYK, LAB,\n"
           "DUOTONE, each also _ALPHA, and MULTICHANNEL; a PAM of 5 or more planes without one\n"
           "is multichannel), other files are grey or RGB. CMYK, Lab, duotone and multichannel\n"
           "images are written to PAM only, with their tuple type.\n"
           "\n"
           "batch loads the module once, writes {\"ready\": true} and then smooths one image per\n"
           "line of standard input, {\"input\": IN, \"output\": OUT, \"format\": \"png\"} (format\n"
           "optional: png, bmp, tga, jpg or pam), each as smooth would on a fresh host, answering\n"
           "each in order with {\"input\": IN, \"ok\": true, \"megapixels\": M, \"seconds\": S} "
           "or\n"
           "{\"input\": IN, \"ok\": false, \"reason\": TEXT}. It reads the next image while the\n"
           "module filters one and the one before is written, while they fit in --image-memory\n"
           "(default: the address space left but the module's share). It ends with 0 at the end\n"
           "of its input and with 3 after a crash of the module.\n"
           "\n"
           "A difficult host, to try a module against (none of it happens without its option):\n"
           "  --fail-allocations-after N  the utility library's allocations after the first N\n"
           "                              fail\n"
           "  --row-padding BYTES         every delivered source, destination and mask row is\n"
           "                              BYTES (0 to 4096) longer than its pixels\n"
           "  --misalign BYTES            every delivered buffer starts BYTES (0 to 63) past a\n"
           "                              64-byte boundary\n"
           "  --max-request BYTES         a request whose rectangles need more is refused with\n"
           "                              out of memory (-108)\n"
           "  --fail-advance-state N[:CODE]  the module's Nth advance-state request (from 1)\n"
           "                              answers CODE (default -1) and gets nothing\n"
           "  --serve-log FILE            one line per request: its number, the source,\n"
           "                              destination and mask rectangles and planes, the result,\n"
           "                              and each buffer's row stride and address modulo 64\n"
           "  --fail-display N            the Nth display call answers an error (-1)\n";
}
