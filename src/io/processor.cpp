/*
 * Answers once per run whether the processor has AVX2 and the bit-manipulation instructions; a
 * function-local static keeps each answer, so later calls only read it.
 */
#include "io/processor.hpp"

namespace adif2trovak {

bool processorHasAvx2() {
    static const bool hasAvx2 = [] {
#if ADIF2TROVAK_AVX2_CODE
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
#else
        return false;
#endif
    }();
    return hasAvx2;
}

bool processorHasBmi() {
    static const bool hasBmi = [] {
#if ADIF2TROVAK_BMI_CODE
        __builtin_cpu_init();
        // False unless all four are present.
        return __builtin_cpu_supports("bmi") != 0 && __builtin_cpu_supports("bmi2") != 0 &&
               __builtin_cpu_supports("lzcnt") != 0 && __builtin_cpu_supports("popcnt") != 0;
#else
        return false;
#endif
    }();
    return hasBmi;
}

} // namespace adif2trovak
