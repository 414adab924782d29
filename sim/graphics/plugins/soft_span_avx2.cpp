// The span kernel for processors with AVX2 (this file is compiled with -mavx2).
#include "sim/graphics/plugins/soft_span.h"

namespace soft {
#if defined(__AVX2__)
const SpanTable* SpanTableAvx2() {
    return &kSpanTable;
}
#else
const SpanTable* SpanTableAvx2() {
    return SpanTableDefault();
}
#endif
}  // namespace soft
