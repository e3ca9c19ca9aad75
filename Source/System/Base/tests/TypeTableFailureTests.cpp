// A built-in table with one type identity listed twice: the registry cannot be
// created, every use fails, and each use tries again.
#include <gtest/gtest.h>

#include "Base/KRVBase.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"

using namespace KRV;

namespace {
class Twice : public Base {};
int gTableReads = 0;
}  // namespace

namespace KRV::TypeFactory::Detail {
// Provides the built-in table for the registry. Both entries carry the typeid of Twice under
// different names, and the counter records each time the table is asked for.
std::vector<TypeDescriptor> makeInitList() {
  ++gTableReads;
  return {makeTypeDescriptor<Twice>("Twice", "Action"), makeTypeDescriptor<Twice>("TwiceAgain", "Action")};
}
}  // namespace KRV::TypeFactory::Detail

TEST(TypeTableFailureTest, DuplicateIdentityInTheBuiltInTable) {
  std::vector<std::string> lines;
  Log::the().setListener([&](const char* text, int length) { lines.emplace_back(text, length); });
  // create logs the failure and returns null, while getType and registerType below let the
  // InternalError out.
  EXPECT_EQ(TypeFactory::create("Action", "Twice"), nullptr);
  Log::the().removeListener();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "ERROR: TypeFactory::create: Failed with message: TypeDescriptor with category 'Action' and name "
            "'TwiceAgain' already registered!");
  try {
    TypeFactory::getType(typeid(Twice));
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_NE(std::string(e.what()).find("already registered!"), std::string::npos);
  }
  EXPECT_THROW(TypeFactory::registerType(makeTypeDescriptor<Twice>("Other", "Action")), InternalError);
  // One read each for create, getType and registerType: a failed set-up is not remembered.
  EXPECT_EQ(gTableReads, 3);
}
