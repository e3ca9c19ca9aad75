#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <boost/xpressive/xpressive.hpp>

#include "CATFuzzGuard.h"
#include "pmi/CATRM_RTFStringContainersBuilder.h"
#include "pmi/CATRM_RTFTokenScanner.h"

namespace {

// The token pattern of the format, by the regular-expression engine: on short
// inputs the hand-written scanner must find exactly its tokens.
std::vector<std::string> PatternTokens(const std::string& text)
{
    using namespace boost::xpressive;
    static const sregex pattern = sregex::compile("{|}|(\\\\\\w+)|( ([^\\\\}]*(\\\\\\\\)?(\\\\({))?(\\\\(}))?)+)");
    std::vector<std::string> tokens;
    for (sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        if (it->length() > 0) {
            tokens.push_back(it->str());
        }
    }
    return tokens;
}

} // namespace

// Builds the runs of the bytes as an RTF text; up to 256 bytes, the scanner's
// tokens are compared with the pattern's.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (size <= 256) {
        std::vector<std::string> tokens;
        ferrox::internal::CATRM_RTFTokenScanner scanner(text);
        while (const auto token = scanner.Next()) {
            tokens.emplace_back(*token);
        }
        if (tokens != PatternTokens(text)) {
            std::abort();
        }
    }
    CATFuzzRun([&] {
        ferrox::internal::CATRM_RTFStringContainersBuilder builder;
        builder.Build(text);
    });
    return 0;
}
