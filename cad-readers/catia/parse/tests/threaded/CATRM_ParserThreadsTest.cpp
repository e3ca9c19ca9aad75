/*
 * Checks that parsing a part and a product at once on two threads gives the same result as parsing
 * each alone. Summary turns one parse into text, its counts followed by its warnings, so that one
 * string comparison covers them all. The sequential texts are taken first, and each concurrent
 * round is compared with them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/CATBase_Warnings.h"
#include "model/CATBase_Models.h"
#include "parse/CATRM_Parser.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_TempFile.h"

namespace ferrox::internal {
namespace {

using test::CATTest_FileWriter;
using test::CATTest_TempFile;

// What a parse found, as text.
std::string Summary(const std::string& path)
{
    // Local to the call, so two threads running Summary never share a collector.
    CATBase_WarningCollector warnings;
    const auto parsed = CATRM_Parser::Parse(ferrox::Base_UTF16String(path), ferrox::Base_ProgressStatus());
    const auto* model = dynamic_cast<const CATBase_Model*>(parsed.get());
    std::string text = std::to_string(model->DocumentProperty()->symbolProperties.size());
    // Only a part adds entity and body counts; a product without warnings gives just its symbol
    // count, such as "7".
    if (const auto* part = dynamic_cast<const CATBase_PartModel*>(model)) {
        text += " entities " + std::to_string(part->Size()) + " bodies " + std::to_string(part->visibleBodies.size());
    }
    for (const auto& warning : warnings.Warnings()) {
        text += "\n" + warning;
    }
    return text;
}

TEST(CATRM_ParserThreads, TwoParsesAtOnceGiveWhatTheyGiveInSequence)
{
    CATTest_FileWriter part;
    part.symbols = CATTest_FileWriter::PartSymbols();
    part.linkNumbers = {1, 2, 3};
    CATTest_FileWriter product;
    product.symbols = CATTest_FileWriter::AssemblySymbols();
    product.linkNumbers = {2, 3, 4, 5, 6, 7};
    const CATTest_TempFile partFile(part.Part(), "part33.CATPart");
    const CATTest_TempFile productFile(product.Product(), "assembly.CATProduct");
    const std::string partAlone = Summary(partFile.Path());
    const std::string productAlone = Summary(productFile.Path());
    for (int round = 0; round < 4; ++round) {
        std::string partTogether;
        std::string productTogether;
        std::thread a([&] { partTogether = Summary(partFile.Path()); });
        std::thread b([&] { productTogether = Summary(productFile.Path()); });
        // The threads write to this round's strings by reference, so both must end before the
        // strings are compared or destroyed.
        a.join();
        b.join();
        EXPECT_EQ(partTogether, partAlone);
        EXPECT_EQ(productTogether, productAlone);
    }
}

} // namespace
} // namespace ferrox::internal
