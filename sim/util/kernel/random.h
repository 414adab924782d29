// The shared random tables: 127 uniform and 127 Gaussian values drawn once from one seed with
// the C runtime's generator, so every machine of a network game draws the same numbers.
#pragma once

#include <cstdint>

namespace krv {

constexpr int kRandomTableSize = 127;

// Fills the uniform table, then the Gaussian one; the cursors are left where they are.
void InitRandom(int32_t seed);
int32_t Random(int32_t n);  // the next uniform value modulo |n| (0 taken as 1)
int32_t RandomGaussian();   // the next Gaussian value, 1024 = one standard deviation
const int32_t* UniformTable();
const int32_t* GaussianTable();
void ResetRandomState();  // tables zero, both cursors 0

}  // namespace krv
