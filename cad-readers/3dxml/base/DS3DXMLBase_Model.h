#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_HandledObject.h"

namespace ferrox::internal {

class DS3DXMLBase_EntityVisitor;

// The parsed archive, handed from the parser to the reader: the file-level
// entity the parser picked as root (not owned), and every file-level entity
// the parser made, one per read entry, which it owns and through which the
// whole entity graph stays alive.
class DS3DXMLBase_Model {
public:
  // Lets the root accept the visitor when it is a 3DXML schema entity; does
  // nothing without a root.
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const;

  const Base_HandledObject* Root() const { return myRoot; }
  void SetRoot(const Base_HandledObject* root) { myRoot = root; }
  const std::vector<boost::intrusive_ptr<Base_HandledObject>>& Entities() const { return myEntities; }
  void AddEntity(boost::intrusive_ptr<Base_HandledObject> entity) { myEntities.push_back(std::move(entity)); }

private:
  const Base_HandledObject* myRoot = nullptr;
  std::vector<boost::intrusive_ptr<Base_HandledObject>> myEntities;
};

}  // namespace ferrox::internal
