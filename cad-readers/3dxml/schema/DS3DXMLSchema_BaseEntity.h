#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "base/DS3DXMLBase_EntityVisitor.h"
#include "base/DS3DXMLBase_Visitable.h"
#include "kit/Base/Base_HandledObject.h"

namespace ferrox::internal {

// The root of the 3DXML document entities: counted, held by intrusive
// pointer, visited by a DS3DXMLBase_EntityVisitor.
class DS3DXMLSchema_BaseEntity : public Base_HandledObject, public DS3DXMLBase_Visitable {
public:
  using Handle = boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>;
  using Children = std::vector<Handle>;
};

// Visits an entity: enter, what `inner` visits when entering allowed it, and
// leave in every case.
template <class T, class Inner>
void DS3DXMLSchema_Visit(const T& entity, DS3DXMLBase_EntityVisitor& visitor, Inner inner) {
  if (visitor.VisitEnter(entity)) inner();
  visitor.VisitLeave(entity);
}

}  // namespace ferrox::internal
