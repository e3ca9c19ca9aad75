/*
 * Checks file typing by extension, the byte reader's behaviour at the end of its data, and the
 * default text and base class of the invalid-source exception.
 */
#include <gtest/gtest.h>

#include "base/CATBase_ByteReader.h"
#include "base/CATBase_Helper.h"
#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {
namespace {

TEST(CATBase_Helper, FileTypeByTheTextAfterTheLastDotOfTheName)
{
    // Types are FileType values, so 4 is CGR. A dot in a folder's name does not count:
    // "folder.CATPart/x" gives 0.
    const struct
    {
        const char* path;
        int type;
    } cases[] = {
        {"/data/a.CATPart", 1},      {"/data/a.catpart", 1},       {"a.CATPART", 1},
        {".CATPart", 1},             {"/data/.CATPart", 1},        {"C:\\work\\b.CATProduct", 2},
        {"x.catproduct", 2},         {"y.cgr", 4},                 {"y.CGR", 4},
        {"x.catpart.bak", 0},        {"x", 0},                     {"x.CATDrawing", 0},
        {"folder.CATPart/x", 0},     {"", 0},                      {"x.", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CATBase_Helper::GetFileTypeFromPath(ferrox::Base_UTF16String(c.path)), c.type) << c.path;
    }
}

TEST(CATBase_ByteReader, AReadPastTheEndNamesWhatAndWhere)
{
    const unsigned char bytes[] = {1, 2, 3};
    // Base offset 1000 plus the 2 bytes skipped gives the 1002 in the message.
    CATBase_ByteReader reader(bytes, sizeof bytes, 1000);
    reader.Skip(2, "head");
    try {
        reader.LE32("CGM object header");
        FAIL() << "no exception";
    } catch (const CATRM_InvalidSource& error) {
        EXPECT_STREQ(error.what(), "CGM object header at 1002: truncated");
    }
    // The failed LE32 left the cursor at 2, so U8 still returns the third byte.
    EXPECT_EQ(reader.Position(), 2u);
    EXPECT_EQ(reader.U8("byte"), 3);
    // The cursor is now at 3, the size, so this raises before any search for a NUL.
    EXPECT_THROW(reader.NulTerminatedText("text"), CATRM_InvalidSource);
}

TEST(CATRM_InvalidSource, DefaultTextAndFamily)
{
    const CATRM_InvalidSource error;
    EXPECT_STREQ(error.what(), "Invalid source");
    EXPECT_THROW(RaiseInvalidSource("No Stg root"), CATBase_Exception);
}

} // namespace
} // namespace ferrox::internal
