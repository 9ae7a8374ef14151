#include "io/platform/processor.hpp"

#if ADIF2TROVAK_BMI
#include <cpuid.h>
#endif

namespace adif2trovak {

bool processorHasAvx2() {
    static const bool hasAvx2 = [] {
#if ADIF2TROVAK_AVX2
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
#if ADIF2TROVAK_BMI
        __builtin_cpu_init();
        // LZCNT (ABM): bit 5 of ECX in leaf 0x80000001, asked of the processor itself, as not
        // every compiler's __builtin_cpu_supports knows its name.
        unsigned eax = 0;
        unsigned ebx = 0;
        unsigned ecx = 0;
        unsigned edx = 0;
        const bool lzcnt =
            __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1U << 5)) != 0;
        return __builtin_cpu_supports("bmi") != 0 && __builtin_cpu_supports("bmi2") != 0 &&
               __builtin_cpu_supports("popcnt") != 0 && lzcnt;
#else
        return false;
#endif
    }();
    return hasBmi;
}

} // namespace adif2trovak
