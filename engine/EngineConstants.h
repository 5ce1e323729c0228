// The constants that Radius and Threshold turn into: those of a block, of one pass, of one response
// table, of the relaxation kernel and of the edge test. Floating-point work is in double precision;
// the values held as float are rounded to float exactly where they are computed.
#pragma once

#include <cstdint>

// Drops the fraction (toward zero); values beyond the 32-bit range saturate and NaN gives 0.
int32_t TruncateToInt32(double value);

// Constants of one RunPassSchedule call.
struct BlockConstants {
    float k;      // energy of a break
    float r2;     // spring stiffness
    float fmin;   // smallest pass factor
    double invR2; // 1 / r2
    double q;
    float bw; // relaxation step
};

// Constants of one pass, for its pass factor.
struct PassConstants {
    double g;
    float s; // cut-off, grey levels
    float y; // slope of the falling part
    float x; // end of the rising part, grey levels
};

// What BuildResponseTable derives from its arguments.
struct TableShape {
    int32_t riseEnd;
    int32_t cutEnd;
    float step1;
    float slope2;
};

// Integer constants of one RelaxPlane call, 16.16 fixed point.
struct KernelConstants {
    int32_t bfix; // weight of the pull towards the input value
    int32_t tpos; // activity threshold
};

BlockConstants ComputeBlockConstants(float radius, float threshold);
PassConstants ComputePassConstants(const BlockConstants& block, float passFactor);
TableShape ComputeTableShape(int32_t limit, float r2, float x, float s, float y, float bw);
KernelConstants ComputeKernelConstants(float bw, float threshold);

// The edge test's limit for a band of `planes` planes, and its integer form E.
float ComputeEdgeLimit(int32_t planes, float radius, float threshold);
int32_t EdgeLimitInteger(float edgeLimit);
