#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "kit/Base/Base_UTF16String.h"

namespace ferrox {

// Hashes a Base_UTF16String by its code units: equal strings hash equal.
struct Base_UTF16StringHash {
  std::size_t operator()(const Base_UTF16String& text) const noexcept {
    return std::hash<std::u16string_view>{}(text.View());
  }
};

}  // namespace ferrox
