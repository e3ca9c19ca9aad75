#pragma once
// Numbers a model writer must not store: NaN and the infinities. A writer
// checks what it is about to write with requireFinite, which throws
// NonFiniteNumber naming what the number is (such as "node translation");
// the writer's entry catches it, reports one error and writes nothing.
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace tsnx {

struct NonFiniteNumber : std::runtime_error {
    explicit NonFiniteNumber(const std::string& member) : std::runtime_error(member) {}
};

// Throws NonFiniteNumber naming member when v is NaN or infinite.
inline void requireFinite(double v, const char* member) {
    if (!std::isfinite(v)) throw NonFiniteNumber(member);
}

// The same for each of count values.
inline void requireFinite(const double* values, std::size_t count, const char* member) {
    for (std::size_t i = 0; i < count; ++i) requireFinite(values[i], member);
}

} // namespace tsnx
