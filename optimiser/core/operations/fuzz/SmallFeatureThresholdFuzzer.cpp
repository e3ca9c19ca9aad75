// Arbitrary texts through the small-feature threshold parser, checked
// against a small scanner of the plain decimal syntax it must accept.
#include "operations/SmallFeatureRemoval.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// [+-]digits[.digits][(e|E)[+-]digits]
bool isPlainDecimal(const std::string& text) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        // At least one digit is required, so "5." and ".5" do not count as plain decimals here.
        return i > start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == text.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Starts negative so that accepting a text without writing its value trips the threshold < 0
    // check below.
    double threshold = -12345;
    bool percentage = false;
    tsn::Status status;
    const tsn::Status result = tsnx::parseSmallFeatureThreshold(status, text, threshold, percentage);
    if (result.code() != status.code()) std::abort();
    // The flag must follow the last character for rejected texts too, because the number is cut
    // out by it.
    if (percentage != (!text.empty() && text.back() == '%')) std::abort();
    const std::string number = percentage ? text.substr(0, text.size() - 1) : text;

    if (result.code() == 0) {
        // Accepted: not negative (or NaN), and the value strtod reads.
        if (threshold < 0) std::abort();
        // strtod skips leading white space, so the comparison below would not notice a text such
        // as " 5" being accepted.
        if (number.empty() || std::isspace(static_cast<unsigned char>(number[0]))) std::abort();
        char* end = nullptr;
        const double expected = std::strtod(number.c_str(), &end) * (percentage ? 0.01 : 1.0);
        // The match is exact, with "50%" giving 50 * 0.01. NaN differs from itself and needs its
        // own case.
        if (!(std::isnan(expected) && std::isnan(threshold)) && expected != threshold) std::abort();
    } else if (result.code() == 1) {
        if (!(threshold < 0)) std::abort();
    } else if (result.code() != 4) {
        std::abort();
    }
    // Every plain decimal in range is accepted.
    if (isPlainDecimal(number)) {
        // strtod sets errno on a range error but never clears it, so an old value would hide this
        // check.
        errno = 0;
        const double value = std::strtod(number.c_str(), nullptr);
        // "-3" must give code 1, while "-0" must give 0 because -0.0 < 0 is false.
        if (errno == 0 && result.code() != (value < 0 ? 1 : 0)) std::abort();
    }
    return 0;
}
