// The kit's exceptions.
#include <gtest/gtest.h>

#include <exception>

#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/Base/BaseError_UnexpectedProcessExit.h"
#include "kit/Base/BaseError_UnsupportedVersion.h"
#include "kit/Base/Base_Exception.h"

namespace ferrox_exception_test {

using namespace ferrox;

TEST(FerroxException, TextsInUTF8AndUTF16) {
  try {
    // The umlaut is one UTF-16 unit but two bytes, C3 BC, in UTF-8.
    throw Base_Exception(Base_UTF16String(u"Datei \u00FCberlaufen"));
  } catch (const std::exception& error) {
    // The literal is split because a hex escape takes every hex digit that follows: "\xBCbe" would
    // swallow the b and e.
    EXPECT_STREQ(error.what(), "Datei \xC3\xBC" "berlaufen");
    const auto* kit = dynamic_cast<const Base_Exception*>(&error);
    // Stops the test here, since the next line dereferences the pointer.
    ASSERT_NE(kit, nullptr);
    EXPECT_TRUE(kit->What() == Base_UTF16String(u"Datei \u00FCberlaufen"));
  }
}

TEST(FerroxException, ErrorClasses) {
  try {
    throw BaseError_UnsupportedVersion("V5R15", "V5R16", "V5R33");
  } catch (const Base_Exception& error) {
    // The text is built from the constructor's arguments in order: found, lowest, highest.
    EXPECT_STREQ(error.what(), "Unsupported version V5R15 (supported: V5R16 to V5R33)");
    // A cast to a reference throws std::bad_cast on a mismatch, so a wrong class fails the test.
    const auto& version = dynamic_cast<const BaseError_UnsupportedVersion&>(error);
    EXPECT_TRUE(version.Found() == Base_UTF16String("V5R15"));
    EXPECT_TRUE(version.Lowest() == Base_UTF16String("V5R16"));
    EXPECT_TRUE(version.Highest() == Base_UTF16String("V5R33"));
  }
  try {
    throw BaseError_UnexpectedFormat("unexpected end of data");
  } catch (const Base_Exception& error) {
    EXPECT_STREQ(error.what(), "unexpected end of data");
  }
  try {
    throw BaseError_UnexpectedProcessExit(139);
  } catch (const Base_Exception& error) {
    EXPECT_EQ(dynamic_cast<const BaseError_UnexpectedProcessExit&>(error).ExitCode(), 139);
    // Only the number is looked for, which leaves the wording free.
    EXPECT_NE(std::string(error.what()).find("139"), std::string::npos);
  }
}

}  // namespace ferrox_exception_test
