// Words for the result codes a filter module or the host hands back.
#pragma once

#include <cstdint>
#include <string>

// "out of memory (-108)"; unknown codes read "error (-42)".
std::string DescribeResult(int16_t code);

// The name of the step a selector runs, as a message names it: "continue" for the Continue step.
std::string StepName(int16_t selector);
