/*
 * Turns numeric codes into text for messages: result codes through a fixed switch, selectors
 * through the host's own step names. Neither function keeps state or fails on an unknown result
 * code.
 */
#include "host/program/ResultNames.h"

#include <cctype>

#include "host/core/HostResultCodes.h"
#include "host/core/ModuleCallWatch.h"

std::string DescribeResult(int16_t code) {
    const char* words = nullptr;
    switch (code) {
    case noError:
        words = "success";
        break;
    case outOfMemoryError:
        words = "out of memory";
        break;
    case userCancelledError:
        words = "cancelled by the user";
        break;
    case dialogNotShownError:
        words = "the parameter dialog could not be shown";
        break;
    case previewClassRefusedError:
        words = "the preview could not be set up";
        break;
    case unknownSelectorError:
        words = "unrecognised selector";
        break;
    case missingHostFacilityError:
        words = "the host lacks a facility the module requires";
        break;
    case veltane::host::hostBadRequestError:
        words = "the host could not serve the module's request";
        break;
    case veltane::host::descriptorWrongTypeError:
        words = "a recorded value has the wrong type for the module";
        break;
    case veltane::host::descriptorNoCurrentKeyError:
        words = "the module read a recorded value before its key";
        break;
    // Codes without words of their own still get through, since the number is appended to whatever
    // words were chosen: 5 reads "error (5)".
    default:
        words = "error";
        break;
    }
    return std::string(words) + " (" + std::to_string(code) + ")";
}

std::string StepName(int16_t selector) {
    std::string name = veltane::host::StepNameOfSelector(selector);
    if (!name.empty()) {
        // Only the first letter is lowered, to fit mid-sentence. The cast matters because tolower
        // is undefined for negative char values.
        name[0] = char(std::tolower(static_cast<unsigned char>(name[0])));
    }
    return name;
}
