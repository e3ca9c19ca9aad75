/*
 * Splits the fuzz bytes into lines, collects them in a property tree and builds a
 * CATPMIG_StandardProvider from it, then passes the numbers the provider holds to CheckFinite,
 * which aborts on NaN or infinity. The work does not go through CATFuzzRun, so an exception of any
 * type fails the run and the log threshold has to be set here.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "kit/Base/Base_Logger.h"
#include "pmig/CATPMIG_StandardProvider.h"

namespace {

void CheckFinite(double value)
{
    if (!std::isfinite(value)) {
        std::abort();
    }
}

} // namespace

// The bytes as "key path = value" lines ('.' separating the keys) make a
// drafting standard; building its provider never throws, and every value it
// gives is finite.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ferrox::Base_Logger::GlobalInstance().SetThreshold(ferrox::Base_Logger::Fatal);
    using boost::property_tree::ptree;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ptree tree;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline still counts; start then becomes size + 1, which ends the
        // loop.
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        // Without '=' the count is npos, so the whole line is the path and the value stays empty.
        // Only the first '=' splits: "a.b=1=2" gives path "a.b" and value "1=2".
        const std::string path = line.substr(0, equals);
        // Only paths made of non-empty keys reach the tree; an empty line, ".a", "a." and "a..b"
        // are dropped.
        if (path.empty() || path.front() == '.' || path.back() == '.' || path.find("..") != std::string::npos) {
            continue;
        }
        // add() makes a new last node even when the path exists, so a repeated key leaves siblings
        // for the provider to cope with.
        tree.add(ptree::path_type(path, '.'), equals == std::string::npos ? std::string() : line.substr(equals + 1));
    }
    using S = ferrox::internal::CATPMIG_StandardProvider;
    const S standard(tree);
    for (const auto& [type, arrow] : standard.symbols.arrows) {
        CheckFinite(arrow.length);
        CheckFinite(arrow.angle);
    }
    for (const auto* map : {&standard.symbols.circles, &standard.symbols.crosses, &standard.symbols.squares,
                            &standard.symbols.triangles}) {
        for (const auto& [type, value] : *map) {
            CheckFinite(value);
        }
    }
    for (double value : {standard.waveDiameter, standard.text.leaderGap, standard.text.leaderVertSpace,
                         standard.dimension.textGap, standard.dimension.frameGap, standard.dimension.reversedExtension,
                         standard.dimension.reverseLimit, standard.dimensionsSystem.offsetLinear,
                         standard.dimensionsSystem.offsetRadial, standard.diameterDimension.leaderLength,
                         standard.linearLeaderLength}) {
        CheckFinite(value);
    }
    return 0;
}
