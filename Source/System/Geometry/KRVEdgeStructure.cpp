/*
 * Copies the edge list along with the DataBase part; the copy constructor goes through operator=,
 * so both share one copying path.
 */
#include "Geometry/KRVEdgeStructure.h"

namespace KRV {

EdgeStructure::EdgeStructure() = default;

EdgeStructure::EdgeStructure(const EdgeStructure& other) : DataBase() { *this = other; }

EdgeStructure& EdgeStructure::operator=(const EdgeStructure& other) {
  if (this == &other) return *this;
  DataBase::operator=(other);
  edges = other.edges;
  return *this;
}

EdgeStructure::~EdgeStructure() = default;

}  // namespace KRV
