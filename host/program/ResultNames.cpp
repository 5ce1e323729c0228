#include "host/program/ResultNames.h"

#include "host/core/HostResultCodes.h"

std::string DescribeResult(int16_t code) {
    const char* words = nullptr;
    switch (code) {
    case 0:
        words = "success";
        break;
    case -108:
        words = "out of memory";
        break;
    case -128:
        words = "cancelled by the user";
        break;
    case -1:
        words = "the parameter dialog could not be shown";
        break;
    case 1:
        words = "the preview could not be set up";
        break;
    case -30100:
        words = "unrecognised selector";
        break;
    case -30900:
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
    default:
        words = "error";
        break;
    }
    return std::string(words) + " (" + std::to_string(code) + ")";
}

const char* StepName(int16_t selector) {
    switch (selector) {
    case 1:
        return "parameters";
    case 2:
        return "prepare";
    case 3:
        return "start";
    case 4:
        return "continue";
    case 5:
        return "finish";
    default:
        return "module";
    }
}
