#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/runtime/Heap.h"

namespace {

constexpr std::size_t Mi = std::size_t(1) << 20;

// What /proc/self/smaps says of the mapping that holds the address (From == To when none does).
struct TMapping {
    std::uintptr_t From = 0, To = 0;
    std::string Flags;    // VmFlags, each followed by a blank
    int ThpEligible = -1; // THPeligible, -1 where the system does not say
};

TMapping MappingOf(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    TMapping mapping;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(' ') != std::string::npos &&
            line.find(':') > line.find(' ')) {
            if (inside) break;
            inside = from <= at && at < to;
            if (inside) mapping.From = from, mapping.To = to;
            continue;
        }
        if (!inside) continue;
        if (line.rfind("VmFlags:", 0) == 0) mapping.Flags = line.substr(8) + " ";
        if (line.rfind("THPeligible:", 0) == 0) mapping.ThpEligible = std::stoi(line.substr(12));
    }
    return mapping;
}

std::string MappingFlags(const void* address) { return MappingOf(address).Flags; }

// Whether the system gives huge pages to a mapping marked for them.
bool HugePagesOnAdvice() {
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(file, modes);
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

TEST(LargeBlock, MappedOnAHugePageBoundaryMarkedForHugePagesZeroedAndWritable) {
    // A window's image (880 x 640 pixels), a block of exactly 2 MiB and one past several.
    for (std::size_t bytes : {std::size_t(880 * 640 * 4), 2 * Mi, 5 * Mi + 3}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(AllocateLargeBlock(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (2 * Mi), 0u);
        bool zero = true;
        for (std::size_t i = 0; i < bytes; i += 4096)
            zero = zero && block[i] == 0;
        EXPECT_TRUE(zero && block[bytes - 1] == 0);
        for (std::size_t i = 0; i < bytes; ++i)
            block[i] = static_cast<unsigned char>(i);
        EXPECT_EQ(block[bytes - 1], static_cast<unsigned char>(bytes - 1));
        // The advice covers the whole 2 MiB stretches (where the system has huge pages at all).
        if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
            EXPECT_NE(MappingFlags(block).find(" hg "), std::string::npos) << MappingFlags(block);
        }
        FreeLargeBlock(block, bytes);
        EXPECT_EQ(MappingFlags(block).find(" hg "), std::string::npos) << "the block's mapping is left";
    }
}

TEST(LargeBlock, SmallBlocksComeFromTheHeapAndVectorsUseTheAllocator) {
    void* small = AllocateLargeBlock(1000);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(MappingFlags(small).find(" hg "), std::string::npos);
    FreeLargeBlock(small, 1000);

    // Grown past the huge-page size, copied and shrunk, as a window's image is when resized:
    // the grown block and its copy each start on a 2 MiB boundary, in a mapping marked for huge
    // pages over the block's whole 2 MiB stretches (the heap's blocks do neither).
    using TPixels = std::vector<std::uint32_t, TLargeBlockAllocator<std::uint32_t>>;
    TPixels pixels(100, 0x00FFFFFF);
    pixels.assign(880 * 640, 0x00FFFFFF);
    pixels[880 * 640 - 1] = 7;
    TPixels copy = pixels;
    EXPECT_EQ(copy.back(), 7u);
    EXPECT_EQ(copy.front(), 0x00FFFFFFu);
    for (const TPixels* block : {&pixels, &copy}) {
        SCOPED_TRACE(block == &pixels ? "grown" : "copy");
        const auto at = reinterpret_cast<std::uintptr_t>(block->data());
        EXPECT_EQ(at % (2 * Mi), 0u);
        const TMapping mapping = MappingOf(block->data());
        EXPECT_LE(mapping.From, at);
        EXPECT_GE(mapping.To, at + block->size() * sizeof(std::uint32_t) / (2 * Mi) * (2 * Mi));
        if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
            EXPECT_NE(mapping.Flags.find(" hg "), std::string::npos) << mapping.Flags;
        }
        if (HugePagesOnAdvice() && mapping.ThpEligible >= 0) {
            EXPECT_EQ(mapping.ThpEligible, 1);
        }
    }
    EXPECT_NE(copy.data(), pixels.data());
    copy.assign(10, 1);
    copy.shrink_to_fit();
    EXPECT_EQ(copy.size(), 10u);
    EXPECT_EQ(MappingFlags(copy.data()).find(" hg "), std::string::npos);
}

// A sort's work block: from 512 KiB on, whole 2 MiB stretches on a 2 MiB boundary marked for
// huge pages, already backed by memory when handed out (resident before the first write) and
// given back when freed; below that, a block of the heap.
TEST(WorkBlock, MappedInWholeHugePagesAndFaultedInAtOnce) {
    struct Case {
        std::size_t Bytes;
        bool Mapped;
    };
    for (const Case& c : {Case{100000, false}, Case{Mi / 2, true}, Case{3 * Mi + 5, true}}) {
        SCOPED_TRACE(c.Bytes);
        auto* block = static_cast<unsigned char*>(AllocateWorkBlock(c.Bytes));
        ASSERT_NE(block, nullptr);
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        const TMapping mapping = MappingOf(block);
        if (c.Mapped) {
            EXPECT_EQ(at % (2 * Mi), 0u);
            EXPECT_EQ(mapping.From, at);
            EXPECT_EQ(mapping.To - mapping.From, (c.Bytes + 2 * Mi - 1) / (2 * Mi) * (2 * Mi));
            if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
                EXPECT_NE(mapping.Flags.find(" hg "), std::string::npos) << mapping.Flags;
            }
        } else {
            EXPECT_EQ(mapping.Flags.find(" hg "), std::string::npos);
        }
        block[0] = 1;
        block[c.Bytes - 1] = 2;
        EXPECT_EQ(block[0] + block[c.Bytes - 1], 3);
        FreeWorkBlock(block, c.Bytes);
        if (c.Mapped) {
            EXPECT_EQ(MappingOf(block).From, MappingOf(block).To) << "the mapping went back";
        }
    }
}

// Every test program chooses the program's allocation policy at its start, as the program does
// (tests/support/TestMain.cpp): a block of some megabytes comes from the heap rather than from a
// mapping of its own, and stays with the heap when freed.
TEST(SteadyHeap, TestsAllocateAsTheProgramDoes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator replaces the C library's";
#else
    const std::size_t bytes = 20 * Mi;
    const std::size_t mapped = mallinfo2().hblks;
    void* block = std::malloc(bytes);
    ASSERT_NE(block, nullptr);
    static_cast<volatile char*>(block)[0] = 1;
    EXPECT_EQ(mallinfo2().hblks, mapped) << "the block has a mapping of its own";
    std::free(block);
    EXPECT_GE(mallinfo2().keepcost, bytes) << "the heap gave the freed block back to the system";
#endif
}

} // namespace
