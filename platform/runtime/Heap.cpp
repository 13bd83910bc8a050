#include "platform/runtime/Heap.h"

#include <malloc.h>

void UseSteadyHeap() {
    // Fixed thresholds also end the C library's own adjustment of them, which raises the mapping
    // threshold to each mapped block freed: a block slightly larger than the last is then mapped
    // again, every time.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}
