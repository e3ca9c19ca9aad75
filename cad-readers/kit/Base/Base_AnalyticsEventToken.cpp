/*
 * Takes ids from one atomic counter, so tokens made at once on several threads differ.
 */
#include "kit/Base/Base_AnalyticsEventToken.h"

#include <atomic>

namespace ferrox {

namespace {

std::atomic<std::uint64_t> theLastId{0};

}  // namespace

Base_AnalyticsEventToken::Base_AnalyticsEventToken() noexcept
    : myId(theLastId.fetch_add(1, std::memory_order_relaxed) + 1) {}

}  // namespace ferrox
