#pragma once

// Which vector and bit instructions the scans of the input are compiled for. Every such code
// path tests these macros, never the compiler's own, so that one switch leaves only the plain
// code: a build with ADIF2TROVAK_PORTABLE defined (the CMake option of that name) compiles the
// scalar paths alone, which is how they are built and tested on every machine. Each macro is 1
// or 0.
//
// ADIF2TROVAK_SSE2: the baseline code uses SSE2, which every x86-64 processor has.
// ADIF2TROVAK_NEON: the baseline code uses Advanced SIMD (NEON), which every 64-bit ARM
//   processor has. A 32-bit ARM build uses it only when the compiler is told that the processor
//   has it (__ARM_NEON): Debian's armhf does not assume it, and keeps to the plain code.
// ADIF2TROVAK_BYTES16: one of the two, behind the sixteen-byte steps of io/vector/bytes16.hpp
//   that the scans are written with once for both.
// ADIF2TROVAK_AVX2: functions marked with the AVX2 target are compiled beside the baseline and
//   called only where the processor has AVX2 (processorHasAvx2).
// ADIF2TROVAK_BMI: the same for the bit-manipulation instructions BMI1, BMI2, LZCNT and POPCNT
//   (processorHasBmi).

#if !defined(ADIF2TROVAK_PORTABLE) && defined(__SSE2__)
#define ADIF2TROVAK_SSE2 1
#else
#define ADIF2TROVAK_SSE2 0
#endif

#if !defined(ADIF2TROVAK_PORTABLE) && (defined(__aarch64__) || defined(__ARM_NEON))
#define ADIF2TROVAK_NEON 1
#else
#define ADIF2TROVAK_NEON 0
#endif

#if ADIF2TROVAK_SSE2 || ADIF2TROVAK_NEON
#define ADIF2TROVAK_BYTES16 1
#else
#define ADIF2TROVAK_BYTES16 0
#endif

#if !defined(ADIF2TROVAK_PORTABLE) && defined(__x86_64__) &&                                       \
    (defined(__GNUC__) || defined(__clang__))
#define ADIF2TROVAK_AVX2 1
#define ADIF2TROVAK_BMI 1
#else
#define ADIF2TROVAK_AVX2 0
#define ADIF2TROVAK_BMI 0
#endif
