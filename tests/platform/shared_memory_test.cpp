#include "base/shared_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <memory>

namespace {

using platform::AddressWord;
using platform::SharedMemory;

constexpr size_t kSize = 65536;
constexpr uintptr_t kLowWordSpan = uintptr_t(1) << 32;

// The start of an address range of this length that is free right now: reserved, then given
// back, so that mappings placed inside it land where they are asked to.
uint8_t* FreeRange(size_t length) {
    void* p = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    munmap(p, length);
    return static_cast<uint8_t*>(p);
}

// A registration record carries only the low 32 bits of the mapping's address: two mappings
// 4 GiB apart answer to the same word. Each keeps its own entry, neither is sent while both
// live, and the one left is found again once the other goes, whichever goes first.
TEST(SharedMemoryTest, MappingsSharingTheLowAddressWordKeepTheirOwnEntries) {
    for (const bool laterGoesFirst : {true, false}) {
        SCOPED_TRACE(laterGoesFirst ? "the later mapping goes first" : "the earlier goes first");
        uint8_t* place = FreeRange(kLowWordSpan + kSize);
        ASSERT_NE(place, nullptr);
        auto earlier = SharedMemory::Create(kSize, place);
        auto later = SharedMemory::Create(kSize, place + kLowWordSpan);
        ASSERT_TRUE(earlier && later);
        ASSERT_EQ(earlier->Data(), place);
        ASSERT_EQ(later->Data(), place + kLowWordSpan);
        const uint32_t word = AddressWord(place);
        ASSERT_EQ(AddressWord(later->Data()), word);

        EXPECT_EQ(SharedMemory::FindDescriptor(word), -1) << "the word names either mapping";
        auto& going = laterGoesFirst ? later : earlier;
        const auto& staying = laterGoesFirst ? earlier : later;
        going.reset();
        EXPECT_EQ(SharedMemory::FindDescriptor(word), staying->Descriptor());
    }
}

}  // namespace
