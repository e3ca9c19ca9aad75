/*
 * Checks how missing reference paths are collected in nested scopes. Registering an element opens
 * a scope, recording adds a path to the innermost one, and flushing closes that scope and files
 * its paths in the caller's table under the element.
 */
#include <gtest/gtest.h>

#include "base/INVBase_ExternalReferencesRepository.h"
#include "kit/ModelData/ModelData_Instance.h"

namespace ferrox::internal {
namespace {

// Turns the paths into UTF-8 strings so that a whole list can be compared in one expectation,
// order and duplicates included.
std::vector<std::string> Texts(const std::vector<Base_UTF16String>& paths) {
  std::vector<std::string> out;
  for (const auto& path : paths) out.push_back(path.ToUTF8().String());
  return out;
}

TEST(INVBase_ExternalReferencesRepositoryTest, PathsAreFiledUnderTheInnermostScopeAndTheFirstFilingWins) {
  Base_ReaderSharedData::MissingReferenceTable table;
  INVBase_ExternalReferencesRepository repository(&table);
  const ModelData_Instance outer =
      ModelData_Instance::Create(ModelData_SceneGraphElement(), ModelData_Transformation(), Base_UTF16String("outer"));
  const ModelData_Instance inner =
      ModelData_Instance::Create(ModelData_SceneGraphElement(), ModelData_Transformation(), Base_UTF16String("inner"));
  const ModelData_Instance found =
      ModelData_Instance::Create(ModelData_SceneGraphElement(), ModelData_Transformation(), Base_UTF16String("found"));

  repository.RecordMissingReference(Base_UTF16String("no scope"));  // nothing open: dropped
  // Flushing with no scope open has to be harmless; the depth check further down would show an
  // imbalance.
  repository.FlushRecordedMissingExtRefs();
  repository.RegisterParentSGEForMissingExtRefs(outer);
  repository.RegisterParentSGEForMissingExtRefs(inner);
  repository.RecordMissingReference(Base_UTF16String("/p/a.ipt"));
  repository.RecordMissingReference(Base_UTF16String("/p/a.ipt"));  // kept twice
  repository.RecordMissingReference(Base_UTF16String());           // an empty path as it is
  // Closes inner and files its three paths, which leaves outer as the innermost scope for the next
  // registration.
  repository.FlushRecordedMissingExtRefs();
  repository.RegisterParentSGEForMissingExtRefs(found);
  repository.FlushRecordedMissingExtRefs();  // nothing recorded: no entry
  repository.FlushRecordedMissingExtRefs();  // the outer scope recorded nothing itself
  // Three registrations and three flushes cancel out; the flush made before any scope was open
  // does not count.
  EXPECT_EQ(repository.Depth(), 0u);

  // The same element filed again keeps its first list.
  repository.RegisterParentSGEForMissingExtRefs(inner);
  repository.RecordMissingReference(Base_UTF16String("/p/b.ipt"));
  repository.FlushRecordedMissingExtRefs();

  // The single entry is inner's: outer and found recorded nothing, the path without a scope was
  // dropped, and the second filing of inner added neither a key nor /p/b.ipt.
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(Texts(table.at(inner)), (std::vector<std::string>{"/p/a.ipt", "/p/a.ipt", ""}));
}

}  // namespace
}  // namespace ferrox::internal
