// The span kernel for any x86-64 (or other) processor.
#include "sim/graphics/plugins/soft_span.h"

namespace soft {
const SpanTable* SpanTableDefault() {
    return &kSpanTable;
}
}  // namespace soft
