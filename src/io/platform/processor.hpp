#pragma once

// What the processor offers the scans that look at every byte of the input.

#include "io/vector/simd.hpp"

namespace adif2trovak {

/// True when the processor offers AVX2 and this build has code for it (found once).
bool processorHasAvx2();

/// True when the processor offers the bit-manipulation instructions BMI1, BMI2, LZCNT and
/// POPCNT and this build has code for them (found once). A function marked with
/// ADIF2TROVAK_BMI_TARGET may run only then.
bool processorHasBmi();

#if ADIF2TROVAK_BMI
#define ADIF2TROVAK_BMI_TARGET gnu::target("bmi,bmi2,lzcnt,popcnt")
#endif

} // namespace adif2trovak
