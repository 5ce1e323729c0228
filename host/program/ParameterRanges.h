// The range the module accepts for Radius and Threshold.
#pragma once

constexpr double minimumParameterValue = 0.1;
constexpr double maximumParameterValue = 100.0;
