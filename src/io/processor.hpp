#pragma once

// What the processor offers the scans that look at every byte of the input.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Code for AVX2 is compiled on x86-64, each such function marked with that target, and called
// only where the processor has it.
#define ADIF2TROVAK_AVX2_CODE 1
#else
#define ADIF2TROVAK_AVX2_CODE 0
#endif

namespace adif2trovak {

/// True when the processor offers AVX2 and this build has code for it (found once).
bool processorHasAvx2();

} // namespace adif2trovak
