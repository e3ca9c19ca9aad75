#pragma once

// A data object that carries a list of plain edge records between pipeline
// nodes. It has no XML or binary form of its own.

#include <vector>

#include "DataBases/KRVDataBase.h"

namespace KRV {

/// One edge: its position, direction and strength in the image.
struct EdgeRecord {
  float x = 0.0f, y = 0.0f;
  float directionX = 0.0f, directionY = 0.0f;
  float strength = 0.0f;
};

class KW_EXPORT EdgeStructure : public DataBase {
 public:
  EdgeStructure();
  EdgeStructure(const EdgeStructure& other);
  EdgeStructure& operator=(const EdgeStructure& other);
  ~EdgeStructure() override;

  std::vector<EdgeRecord>& getEdges() { return edges; }
  const std::vector<EdgeRecord>& getEdges() const { return edges; }
  static std::string typeName() { return "EdgeStructure"; }

 private:
  std::vector<EdgeRecord> edges;
};

}  // namespace KRV
