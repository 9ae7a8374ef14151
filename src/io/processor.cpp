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

} // namespace adif2trovak
