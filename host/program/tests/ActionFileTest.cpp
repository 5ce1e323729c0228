#include "host/program/ActionFile.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "host/program/JobError.h"

using veltane::host::Descriptor;

namespace {

RecordedAction SampleAction() {
    RecordedAction action;
    action.eventClass = FourCharCode("Fltr");
    action.eventId = FourCharCode("Vltn");
    action.playInfo = 2;
    action.descriptor.AddDouble(FourCharCode("Rds "), 0.1)
        .AddDouble(FourCharCode("Thsh"), 25.0)
        .AddEnum(FourCharCode("VlQy"), FourCharCode("VlQy"), FourCharCode("VQHg"))
        .AddEnum(FourCharCode("VlMd"), FourCharCode("VlMd"), 0x01020304)
        .AddInteger(FourCharCode("Cnt "), -7)
        .AddBoolean(FourCharCode("Flag"), true);
    return action;
}

TEST(KrfhostActionFile, WrittenActionsReadBackEntryForEntry) {
    const RecordedAction action = SampleAction();
    const RecordedAction back = ParseActionJson(FormatActionJson(action), "a.json");
    EXPECT_EQ(back.eventClass, action.eventClass);
    EXPECT_EQ(back.eventId, action.eventId);
    EXPECT_EQ(back.playInfo, 2);
    EXPECT_EQ(back.descriptor, action.descriptor);
}

TEST(KrfhostActionFile, DoublesKeepEveryBit) {
    for (const double value : {0.1, 3.0000001, 1.0 / 3.0, 99.99999999999999, 1e-300}) {
        RecordedAction action;
        action.descriptor.AddDouble(FourCharCode("Rds "), value);
        const RecordedAction back = ParseActionJson(FormatActionJson(action), "a.json");
        EXPECT_EQ(back.descriptor, action.descriptor) << value;
    }
}

TEST(KrfhostActionFile, PrintableCodesAreWrittenAsText) {
    const std::string text = FormatActionJson(SampleAction());
    EXPECT_NE(text.find("\"key\": \"Rds \""), std::string::npos) << text;
    EXPECT_NE(text.find("\"enumType\": \"VlQy\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"value\": \"VQHg\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"value\": 16909060"), std::string::npos) << text;
}

TEST(KrfhostActionFile, NumbersJsonCannotHoldAreNotWritten) {
    for (const double value :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        RecordedAction action;
        action.descriptor.AddDouble(FourCharCode("Rds "), value);
        EXPECT_THROW(FormatActionJson(action), JobError);
    }
}

// A valid action with one part replaced.
std::string ActionWith(const std::string& descriptor, const std::string& playInfo = "0",
                       const std::string& event = R"({"class": "Fltr", "id": "Vltn"})") {
    return R"({"format": "krfhost action", "version": 1, "event": )" + event + R"(, "playInfo": )" +
           playInfo + R"(, "descriptor": )" + descriptor + "}";
}

TEST(KrfhostActionFile, AHandWrittenActionIsRead) {
    const RecordedAction action =
        ParseActionJson(ActionWith(R"([{"key": "Rds ", "type": "doub", "value": 5},
                       {"key": "VlMd", "type": "enum", "enumType": "VlMd", "value": "VMEg"}])",
                                   "-3"),
                        "a.json");
    EXPECT_EQ(action.playInfo, -3);
    EXPECT_EQ(action.descriptor,
              Descriptor()
                  .AddDouble(FourCharCode("Rds "), 5.0)
                  .AddEnum(FourCharCode("VlMd"), FourCharCode("VlMd"), FourCharCode("VMEg")));
}

struct Malformed {
    std::string text;
    const char* message;
};

TEST(KrfhostActionFile, MalformedFilesAreRefusedWithTheReason) {
    const Malformed cases[] = {
        {"", "not valid JSON"},
        {std::string("\xFF\xFE{\0}\0", 6), "is UTF-16 text; action files are UTF-8"},
        {std::string("\xFE\xFF\0{\0}", 6), "is UTF-16 text"},
        {"{\"format\": \"krfhost \xE9\"}", "is not UTF-8 text: byte 21 begins no UTF-8"},
        {"{\"format\": \"\xC0\xAF\"}", "is not UTF-8 text: byte 13"},
        {"{\"format\": \"\xED\xA0\x80\"}", "is not UTF-8 text: byte 13"},
        {"{", "not valid JSON"},
        {"{\"format\": \"krfhost action\",}", "not valid JSON"},
        {"[]", "the document must be an object"},
        {"42", "the document must be an object"},
        {R"({"version": 1, "event": {}, "playInfo": 0, "descriptor": []})", "lacks \"format\""},
        {R"({"format": "other", "version": 1})", "\"format\" must be \"krfhost action\""},
        {R"({"format": "krfhost action", "version": 2, "event": {}, "playInfo": 0,
             "descriptor": []})",
         "\"version\" must be 1"},
        {R"({"format": "krfhost action", "version": "1"})", "\"version\" must be a whole"},
        {R"({"format": "krfhost action", "version": 1, "extra": 1})", "unknown field \"extra\""},
        {ActionWith("[]", "0", "[]"), "\"event\" must be an object"},
        {ActionWith("[]", "0", R"({"class": "Fltr"})"), "lacks \"id\""},
        {ActionWith("[]", "0", R"({"class": "Flt", "id": "Vltn"})"), "event class must be"},
        {ActionWith("[]", "0", R"({"class": "Fltr", "id": 4294967296})"), "event id must be"},
        {ActionWith("[]", "0.5"), "\"playInfo\" must be a whole number"},
        {ActionWith("[]", "32768"), "\"playInfo\" must be a whole number"},
        {ActionWith("[]", "-32769"), "\"playInfo\" must be a whole number"},
        {ActionWith("[]", "true"), "\"playInfo\" must be a whole number"},
        {ActionWith("{}"), "\"descriptor\" must be a list"},
        {ActionWith("[1]"), "descriptor entry 1 must be an object"},
        {ActionWith(R"([{"type": "doub", "value": 1}])"), "descriptor entry 1 lacks \"key\""},
        {ActionWith(R"([{"key": "Rds ", "value": 1}])"), "lacks \"type\""},
        {ActionWith(R"([{"key": "Rds ", "type": "doub"}])"), "lacks \"value\""},
        {ActionWith(R"([{"key": "Rds", "type": "doub", "value": 1}])"), "key must be a four"},
        {ActionWith(R"([{"key": "Rds\u0001", "type": "doub", "value": 1}])"), "key must be a four"},
        {ActionWith(R"([{"key": -1, "type": "doub", "value": 1}])"), "key must be a four"},
        {ActionWith(R"([{"key": "Rds ", "type": "text", "value": 1}])"),
         "type must be \"doub\", \"enum\", \"long\" or \"bool\""},
        {ActionWith(R"([{"key": "Rds ", "type": "doub", "value": "3"}])"),
         "value must be a finite number"},
        {ActionWith(R"([{"key": "Rds ", "type": "doub", "value": null}])"),
         "value must be a finite number"},
        {ActionWith(R"([{"key": "Rds ", "type": "doub", "value": 1e999}])"), "not valid JSON"},
        {ActionWith(R"([{"key": "Rds ", "type": "doub", "value": 1, "enumType": "VlQy"}])"),
         "unknown field \"enumType\""},
        {ActionWith(R"([{"key": "VlQy", "type": "enum", "value": "VQLw"}])"), "lacks \"enumType\""},
        {ActionWith(R"([{"key": "VlQy", "type": "enum", "enumType": "VlQy", "value": 1.5}])"),
         "value must be a four"},
        {ActionWith(R"([{"key": "Cnt ", "type": "long", "value": 2147483648}])"),
         "value must be a whole number"},
        {ActionWith(R"([{"key": "Cnt ", "type": "long", "value": 1.0}])"),
         "value must be a whole number"},
        {ActionWith(R"([{"key": "Flag", "type": "bool", "value": 1}])"),
         "value must be true or false"},
        {ActionWith(R"([{"key": "Rds ", "type": "doub", "value": 1},
                        {"key": "Rds ", "type": "doub", "value": 2}])"),
         "descriptor entry 2 repeats the key 'Rds '"},
        {ActionWith(R"([{"key": "Rds ", "type": "doub", "value": [[[[1]]]]}])"), "nests deeper"},
        {ActionWith(R"([{"key": "Rds ", "key": "Thsh", "type": "doub", "value": 1}])"),
         "an object has the member \"key\" twice"},
        {ActionWith(R"([])", "0", R"({"class": "Fltr", "id": "Vltn", "id": "Shrp"})"),
         "has the member \"id\" twice"},
        {R"({"format": "krfhost action", "format": "krfhost action", "version": 1})",
         "has the member \"format\" twice"},
    };
    for (const Malformed& bad : cases) {
        try {
            ParseActionJson(bad.text, "act.json");
            ADD_FAILURE() << "accepted: " << bad.text;
        } catch (const JobError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("act.json", 0), 0u) << message;
            EXPECT_NE(message.find(bad.message), std::string::npos)
                << bad.text << "\n-> " << message;
        }
    }
}

TEST(KrfhostActionFile, TooManyEntriesAreRefused) {
    std::string entries = "[";
    for (int i = 0; i < 257; ++i) {
        char key[5];
        std::snprintf(key, sizeof key, "k%03d", i);
        entries += std::string(i ? "," : "") + R"({"key": ")" + key +
                   R"(", "type": "bool", "value": true})";
    }
    entries += "]";
    EXPECT_THROW(ParseActionJson(ActionWith(entries), "a.json"), JobError);
}

} // namespace
