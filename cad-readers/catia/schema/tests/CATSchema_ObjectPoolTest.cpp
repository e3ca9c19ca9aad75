#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define POOL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_TEST_ASAN 1
#endif
#endif
#ifdef POOL_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "schema/CATSchema_ObjectPool.h"
#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {
namespace {

struct Block
{
    unsigned char* data;
    std::size_t size;
};

// Blocks of mixed sizes across many slabs, each filled with its own byte,
// freed in several orders and on this thread or another: no block overlaps
// another (each keeps its bytes until it is freed), every block is aligned
// for any object, and blocks above the slab limit work the same. Blocks cut
// through a cutting state of their own (given up before the blocks are
// freed, as when a thread ends) behave alike. Under AddressSanitizer every
// freed block is poisoned.
TEST(CATSchema_ObjectPool, BlocksStayApartAndFreeInAnyOrderOnAnyThread)
{
    enum class Order { Forward, Backward, Interleaved };
    const struct {
        std::size_t count;
        Order order;
        bool otherThread;
        bool ownLocal;
    } cases[] = {
        {50000, Order::Forward, false, false}, {50000, Order::Backward, false, false},
        {50000, Order::Interleaved, false, false}, {50000, Order::Forward, true, false},
        {3, Order::Backward, true, false},      {1, Order::Forward, false, false},
        {50000, Order::Interleaved, false, true}, {50000, Order::Forward, true, true},
        {1, Order::Forward, false, true},
    };
    const std::size_t sizes[] = {8, 24, 88, 96, 200, 1024, 1025, 5000};
    for (const auto& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + ", order " + std::to_string(static_cast<int>(c.order)) +
                     (c.otherThread ? ", other thread" : "") + (c.ownLocal ? ", own cutting state" : ""));
        std::vector<Block> blocks;
        {
            CATSchema_ObjectPool::Local own;
            for (std::size_t i = 0; i < c.count; ++i) {
                const std::size_t size = sizes[i % std::size(sizes)];
                auto* data = static_cast<unsigned char*>(c.ownLocal ? own.Allocate(size)
                                                                    : CATSchema_ObjectPool::Allocate(size));
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(data) % alignof(std::max_align_t), 0u);
                std::memset(data, static_cast<int>(i & 0xFF), size);
                blocks.push_back({data, size});
            }
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const auto& b = blocks[i];
            const auto expected = static_cast<unsigned char>(i & 0xFF);
            ASSERT_TRUE(std::all_of(b.data, b.data + b.size, [expected](unsigned char v) { return v == expected; }))
                << "block " << i;
        }
        if (c.order == Order::Backward) {
            std::reverse(blocks.begin(), blocks.end());
        } else if (c.order == Order::Interleaved) {
            std::vector<Block> even, odd;
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                (i % 2 == 0 ? even : odd).push_back(blocks[i]);
            }
            blocks = even;
            blocks.insert(blocks.end(), odd.begin(), odd.end());
        }
        const auto release = [&blocks] {
            for (const auto& b : blocks) {
                CATSchema_ObjectPool::Release(b.data, b.size);
            }
        };
        if (c.otherThread) {
            std::thread(release).join();
        } else {
            release();
        }
#ifdef POOL_TEST_ASAN
        // A freed block is poisoned, so that a use after free is reported.
        for (const auto& b : blocks) {
            ASSERT_TRUE(__asan_address_is_poisoned(b.data));
        }
#endif
    }
}

// A thread that ends while objects it made live on: the objects stay
// usable and are freed later by another thread.
TEST(CATSchema_ObjectPool, ObjectsOutliveTheThreadThatMadeThem)
{
    CATSchema_SpecObjectList objects;
    std::thread([&objects] {
        for (int i = 0; i < 2000; ++i) {
            auto object = std::make_unique<CATSchema_SpecLiteral>();
            object->tag = i;
            object->typeName = "Literal type name longer than a short string " + std::to_string(i);
            auto attribute = std::make_unique<CATSchema_SpecAttributeWithValue>();
            attribute->name = "Length";
            attribute->value = static_cast<double>(i);
            object->attributes.push_back(std::move(attribute));
            objects.push_back(std::move(object));
        }
    }).join();
    ASSERT_EQ(objects.size(), 2000u);
    for (int i = 0; i < 2000; ++i) {
        const auto& object = *objects[static_cast<std::size_t>(i)];
        EXPECT_EQ(object.tag, i);
        EXPECT_EQ(object.typeName, "Literal type name longer than a short string " + std::to_string(i));
        const auto* attribute = dynamic_cast<const CATSchema_SpecAttributeWithValue*>(object.attributes.at(0).get());
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(boost::any_cast<double>(attribute->value), static_cast<double>(i));
    }
    objects.clear();
}

} // namespace
} // namespace ferrox::internal
