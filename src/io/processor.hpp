#pragma once

// What the processor offers the scans that look at every byte of the input.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Code for AVX2, and for the bit-manipulation instructions, is compiled on x86-64, each such
// function marked with its target, and called only where the processor has it.
#define ADIF2TROVAK_AVX2_CODE 1
#define ADIF2TROVAK_BMI_CODE 1
#else
#define ADIF2TROVAK_AVX2_CODE 0
#define ADIF2TROVAK_BMI_CODE 0
#endif

namespace adif2trovak {

/// True when the processor offers AVX2 and this build has code for it (found once).
bool processorHasAvx2();

/// True when the processor offers the bit-manipulation instructions BMI1, BMI2, LZCNT and
/// POPCNT and this build has code for them (found once). A function marked with
/// ADIF2TROVAK_BMI_TARGET may run only then.
bool processorHasBmi();

#if ADIF2TROVAK_BMI_CODE
#define ADIF2TROVAK_BMI_TARGET gnu::target("bmi,bmi2,lzcnt,popcnt")
#endif

} // namespace adif2trovak
