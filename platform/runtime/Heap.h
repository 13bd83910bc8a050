// The process's allocation policy.
#pragma once

#include <cstddef>

// Chosen once at program start, before the first large allocation: blocks below 32 MiB come from
// the heap rather than from mappings of their own, and the heap gives memory back to the system
// only when more than 64 MiB lie free at its top. A program that allocates and frees texts of a
// few hundred kilobytes in turn (each a little larger than the last) then reuses its heap instead
// of mapping, faulting in and returning fresh pages every turn. True when the C library's
// allocator took both settings; false when it refused either (an allocator that replaces it, as
// AddressSanitizer's does, takes none), which the caller reports.
[[nodiscard]] bool UseSteadyHeap();

// A block of at least 2 MiB that is written whole soon after it is made (a window's image): a
// mapping of its own that starts on a 2 MiB boundary, its whole 2 MiB stretches marked for the
// system's huge pages, so that writing it takes one page fault per 2 MiB instead of one per
// 4 KiB page (where the system has huge pages to give; elsewhere it is an ordinary mapping). It
// holds zeros when made and goes back to the system when freed. A smaller block comes from the
// heap. FreeLargeBlock takes the size the block was made with; a failure raises std::bad_alloc.
void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* block, std::size_t bytes);

// A block that is written all through soon after it is made (a sort's work array): from 512 KiB
// on, a mapping of whole 2 MiB stretches on a 2 MiB boundary marked for huge pages, faulted in at
// once where the system can (one fault per block instead of one per page, on memory the process
// never touched before); a smaller block comes from the heap. FreeWorkBlock takes the size the
// block was made with; a failure raises std::bad_alloc.
void* AllocateWorkBlock(std::size_t bytes);
void FreeWorkBlock(void* block, std::size_t bytes);

// The standard allocator interface over AllocateLargeBlock, for a vector holding such a block.
template <class T>
struct TLargeBlockAllocator {
    using value_type = T;
    TLargeBlockAllocator() = default;
    template <class U>
    TLargeBlockAllocator(const TLargeBlockAllocator<U>&) {}
    T* allocate(std::size_t count) { return static_cast<T*>(AllocateLargeBlock(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) { FreeLargeBlock(block, count * sizeof(T)); }
    friend bool operator==(const TLargeBlockAllocator&, const TLargeBlockAllocator&) { return true; }
};
