// Least form of the dedu-file loading.
#include "sim/util/dedu.h"

namespace krv {

void ApplyCustomLogos() {}

}  // namespace krv
