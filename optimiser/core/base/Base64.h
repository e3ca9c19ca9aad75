/*
 * Packs each group of up to three bytes into 24 bits and reads them back as four 6-bit digits.
 */
#pragma once
// Base64 encoding (RFC 4648, with padding), for data URIs.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace tsn {

inline std::string encodeBase64(std::string_view bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? std::uint8_t(bytes[i + k]) : 0u);
        // n bytes fill n + 1 digits and the rest is padding: the single byte 77 gives digits 19
        // and 16, so "TQ==".
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

} // namespace tsn
