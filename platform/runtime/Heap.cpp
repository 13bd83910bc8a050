#include "platform/runtime/Heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;

std::size_t PageRounded(std::size_t bytes) {
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

} // namespace

bool UseSteadyHeap() {
    // Fixed thresholds also end the C library's own adjustment of them, which raises the mapping
    // threshold to each mapped block freed: a block slightly larger than the last is then mapped
    // again, every time. mallopt answers 0 for a setting it refused.
    const bool mapping = mallopt(M_MMAP_THRESHOLD, 32 << 20) != 0;
    const bool trim = mallopt(M_TRIM_THRESHOLD, 64 << 20) != 0;
    return mapping && trim;
}

namespace {

void* HeapBlock(std::size_t bytes) {
    if (void* block = std::malloc(bytes ? bytes : 1)) return block;
    throw std::bad_alloc();
}

// A mapping of `length` bytes (whole pages) that starts on a 2 MiB boundary, its whole 2 MiB
// stretches marked for huge pages: mapped with a huge page's room to spare, the spare cut off on
// both sides of the boundary.
char* MapOnHugePageBoundary(std::size_t length) {
    if (length > SIZE_MAX - HugePage) throw std::bad_alloc();
    void* mapped = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* first = static_cast<char*>(mapped);
    auto* start = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(first) + HugePage - 1) & ~(HugePage - 1));
    if (start > first) munmap(first, std::size_t(start - first));
    if (char* end = first + length + HugePage; start + length < end) munmap(start + length, std::size_t(end - (start + length)));
    // Advice only: without huge pages the block is used as it is.
    madvise(start, length / HugePage * HugePage, MADV_HUGEPAGE);
    return start;
}

// Work blocks from a quarter of a huge page on are mapped in whole huge pages.
constexpr std::size_t MappedWork = HugePage / 4;
std::size_t WholeHugePages(std::size_t bytes) { return (bytes + HugePage - 1) & ~(HugePage - 1); }

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

} // namespace

void* AllocateLargeBlock(std::size_t bytes) {
    if (bytes < HugePage) return HeapBlock(bytes);
    return MapOnHugePageBoundary(PageRounded(bytes));
}

void FreeLargeBlock(void* block, std::size_t bytes) {
    if (!block) return;
    if (bytes < HugePage)
        std::free(block);
    else
        munmap(block, PageRounded(bytes));
}

void* AllocateWorkBlock(std::size_t bytes) {
    if (bytes < MappedWork) return HeapBlock(bytes);
    const std::size_t length = WholeHugePages(bytes);
    char* block = MapOnHugePageBoundary(length);
    // Faulted in at once; where the system cannot, each page comes on its first touch.
    madvise(block, length, MADV_POPULATE_WRITE);
    return block;
}

void FreeWorkBlock(void* block, std::size_t bytes) {
    if (!block) return;
    if (bytes < MappedWork)
        std::free(block);
    else
        munmap(block, WholeHugePages(bytes));
}
