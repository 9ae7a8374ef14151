#include "normalise/normalise.hpp"

namespace adif2trovak {

int Controllo_Adif_Import(QsoRecord& /*record*/) {
    return record_error::None;
}

} // namespace adif2trovak
