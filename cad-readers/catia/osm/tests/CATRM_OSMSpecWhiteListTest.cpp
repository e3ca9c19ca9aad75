#include <gtest/gtest.h>

#include "osm/CATRM_OSMSpecWhiteList.h"
#include "osm/CATRM_PMIPartSideTypes.h"

namespace ferrox::internal {
namespace {

bool Skipped(const char* typeName)
{
    CATSchema_SpecObject object;
    object.typeName = typeName;
    return CATRM_OSMSpecWhiteList::IsToSkip(object);
}

// Every part-side type that the PMI pairing reads keeps its body, so that
// its pairing link is read; other types, near misses among them, do not.
TEST(CATRM_OSMSpecWhiteList, KeepsThePairedPartSideTypes)
{
    for (const auto& slot : CATRM_PMIPartSideTypes::Slots()) {
        for (const char* typeName : slot) {
            EXPECT_FALSE(Skipped(typeName)) << typeName;
        }
    }
    for (const char* typeName : {"DftGDT", "DrwText", "AnnIndicatorsRow"}) {
        EXPECT_FALSE(Skipped(typeName)) << typeName;
    }
    for (const char* typeName : {"", "Pad", "CATTPSTolerance", "CATTPSflatness", "CATTPSFlatness "}) {
        EXPECT_TRUE(Skipped(typeName)) << typeName;
    }
}

} // namespace
} // namespace ferrox::internal
