// The span kernel for processors with AVX-512 (BW, VL): the same 256-bit code with thirty-two
// vector registers and masked stores (this file is compiled with -mavx512bw -mavx512vl).
#include "sim/graphics/plugins/soft_span.h"

namespace soft {
#if defined(__AVX512BW__) && defined(__AVX512VL__)
const SpanTable* SpanTableAvx512() {
    return &kSpanTable;
}
#else
const SpanTable* SpanTableAvx512() {
    return SpanTableAvx2();
}
#endif
}  // namespace soft
