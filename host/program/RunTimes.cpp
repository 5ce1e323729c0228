#include "host/program/RunTimes.h"

#include <nlohmann/json.hpp>

namespace {

const char* SelectorName(int16_t selector) {
    static const char* const names[] = {"about", "parameters", "prepare",
                                        "start", "continue",   "finish"};
    return selector >= 0 && selector < 6 ? names[selector] : "other";
}

} // namespace

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string FormatRunTimes(const RunTimes& times) {
    nlohmann::ordered_json json;
    json["format"] = "krfhost times";
    json["version"] = 1;
    json["read"] = times.read;
    json["load"] = times.load;
    nlohmann::ordered_json calls = nlohmann::ordered_json::array();
    double module = 0.0;
    double processor = 0.0;
    for (const veltane::host::CallTime& call : times.session.calls) {
        calls.push_back({{"step", SelectorName(call.selector)},
                         {"seconds", call.seconds},
                         {"serving", call.serving},
                         {"processor", call.processor}});
        module += call.seconds - call.serving;
        processor += call.processor;
    }
    json["calls"] = calls;
    json["module"] = module;
    json["processor"] = processor;
    json["serving"] = times.session.serving;
    json["write"] = times.write;
    json["total"] = times.total;
    return json.dump(2) + "\n";
}
