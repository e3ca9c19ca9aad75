#pragma once

#include <string>
#include <vector>

#include "testsupport/DS3DXMLTest_ZipWriter.h"

namespace ferrox::testing {

// Representation entries written as binary CGR: CATIA V5 storage containers
// ("V5_CFV3") whose "Skeleton" stream holds the tessellation records in
// stream kind 3.
struct DS3DXMLTest_CgrEntries {
  // The bench's bolt as a container: a bag holding the polygonal
  // representation of the 10 mm cube, its twelve triangles in one face of
  // an extended set under the default opaque white.
  static std::string BoltContainer();
  // The bench archive with "Bolt.3DRep" replaced by BoltContainer().
  static std::vector<DS3DXMLTest_ZipWriter::Entry> BenchCgr();
};

}  // namespace ferrox::testing
