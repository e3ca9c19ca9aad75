/*
 * Derives length-limited Huffman codes from symbol counts and writes their lengths in the compact
 * form that readHuffmanTable expands. The constructor gets lengths from huffmanCodeLengths, which
 * reruns the plain merge on flattened weights until the limit holds, then turns them into codes.
 * writeTable run-length codes those lengths and compresses the result with a second, temporary
 * HuffmanEncoder.
 */
#include "texture/ktx2/HuffmanEncoding.h"

#include "texture/ktx2/HuffmanDecoding.h"

#include <algorithm>
#include <queue>

namespace tsnx::Ktx2 {

namespace {

// Lengths of a plain Huffman code (no limit) by merging the two lightest
// nodes; ties broken by node number so the result is deterministic.
std::vector<std::uint8_t> unlimitedLengths(const std::vector<std::uint64_t>& weights) {
    const std::size_t n = weights.size();
    std::vector<std::uint8_t> lengths(n, 0);
    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < n; ++i)
        if (weights[i]) used.push_back(i);
    // A lone symbol never takes part in a merge and would keep length 0, which means unused, so it
    // gets 1 bit.
    if (used.size() == 1) lengths[used[0]] = 1;
    if (used.size() <= 1) return lengths;
    using Node = std::pair<std::uint64_t, std::size_t>; // weight, node number
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
    // n leaves need n - 1 merges, so node numbers stay below 2n.
    std::vector<std::size_t> parent(used.size() * 2, 0);
    for (std::size_t i = 0; i < used.size(); ++i) heap.push({weights[used[i]], i});
    std::size_t next = used.size();
    while (heap.size() > 1) {
        const Node a = heap.top();
        heap.pop();
        const Node b = heap.top();
        heap.pop();
        parent[a.second] = parent[b.second] = next;
        heap.push({a.first + b.first, next++});
    }
    const std::size_t root = next - 1;
    std::vector<unsigned> depth(next, 0);
    // A parent always has a higher number than its children, so walking down from the root finds
    // the parent's depth already set. Weights {1, 1, 2} merge to node 3, then 4, giving lengths 2,
    // 2 and 1.
    for (std::size_t node = root; node-- > 0;) depth[node] = depth[parent[node]] + 1;
    // Capping at 255 keeps a very deep leaf from wrapping to a small length that would pass the
    // limit check.
    for (std::size_t i = 0; i < used.size(); ++i) lengths[used[i]] = std::uint8_t(std::min<unsigned>(depth[i], 255));
    return lengths;
}

} // namespace

// Halving rounds up, so a weight of 1 stays 1 and the weights even out. With a limit of 2, {1, 1,
// 2, 4} first gives 3, 3, 2, 1; flattened to {1, 1, 1, 2} it gives four lengths of 2. The limit
// must have room for the used symbols, at most 2^maxLength of them, or no pass can succeed.
std::vector<std::uint8_t> huffmanCodeLengths(const std::vector<std::uint32_t>& counts, unsigned maxLength) {
    std::vector<std::uint64_t> weights(counts.begin(), counts.end());
    for (;;) {
        std::vector<std::uint8_t> lengths = unlimitedLengths(weights);
        if (lengths.empty() || *std::max_element(lengths.begin(), lengths.end()) <= maxLength) return lengths;
        // Flatten the distribution and try again; used symbols stay used.
        for (std::uint64_t& w : weights)
            if (w) w = (w + 1) / 2;
    }
}

HuffmanEncoder::HuffmanEncoder(const std::vector<std::uint32_t>& counts, unsigned maxLength) {
    std::vector<std::uint32_t> adjusted = counts.empty() ? std::vector<std::uint32_t>(1, 0) : counts;
    if (std::all_of(adjusted.begin(), adjusted.end(), [](std::uint32_t c) { return c == 0; })) adjusted[0] = 1;
    lengths_ = huffmanCodeLengths(adjusted, maxLength);
    codes_ = canonicalReversedCodes(lengths_);
}

void HuffmanEncoder::writeTable(BitWriter& writer) const {
    std::size_t total = lengths_.size();
    while (total > 1 && lengths_[total - 1] == 0) --total;

    // Code lengths as literal, zero-run and repeat symbols with extra bits.
    struct Item {
        std::uint8_t symbol;
        std::uint8_t extra;
    };
    std::vector<Item> items;
    for (std::size_t at = 0; at < total;) {
        const std::uint8_t value = lengths_[at];
        std::size_t run = 1;
        while (at + run < total && lengths_[at + run] == value) ++run;
        if (value == 0) {
            std::size_t left = run;
            // 150 zeros become a run of 138 (extra 127) and one of 12 (extra 1).
            while (left >= 11) {
                const std::size_t n = std::min<std::size_t>(left, 138);
                items.push_back({18, std::uint8_t(n - 11)});
                left -= n;
            }
            if (left >= 3) {
                items.push_back({17, std::uint8_t(left - 3)});
                left = 0;
            }
            while (left--) items.push_back({0, 0});
        } else {
            // The value goes out literally first because symbols 19 and 20 repeat the length
            // before them. Five sixes become a literal 6 and symbol 19 with extra 1, a repeat of
            // 4.
            items.push_back({value, 0});
            std::size_t left = run - 1;
            while (left >= 7) {
                const std::size_t n = std::min<std::size_t>(left, 134);
                items.push_back({20, std::uint8_t(n - 7)});
                left -= n;
            }
            if (left >= 3) {
                items.push_back({19, std::uint8_t(left - 3)});
                left = 0;
            }
            while (left--) items.push_back({value, 0});
        }
        at += run;
    }
    std::vector<std::uint32_t> counts(21, 0);
    for (const Item& item : items) ++counts[item.symbol];
    // The limit is 7 because these lengths are stored in 3 bits each.
    const HuffmanEncoder codeLengthCode(counts, 7);
    unsigned stored = 21;
    while (stored > 1 && codeLengthCode.length(kCodeLengthCodeOrder[stored - 1]) == 0) --stored;

    writer.put(std::uint32_t(total), 14);
    writer.put(stored, 5);
    for (unsigned i = 0; i < stored; ++i) writer.put(codeLengthCode.length(kCodeLengthCodeOrder[i]), 3);
    // The extra bits follow their symbol directly, in the widths readHuffmanTable expects: 3, 7, 2
    // and 7 for symbols 17 to 20.
    for (const Item& item : items) {
        codeLengthCode.put(writer, item.symbol);
        if (item.symbol == 17) writer.put(item.extra, 3);
        if (item.symbol == 18 || item.symbol == 20) writer.put(item.extra, 7);
        if (item.symbol == 19) writer.put(item.extra, 2);
    }
}

} // namespace tsnx::Ktx2
