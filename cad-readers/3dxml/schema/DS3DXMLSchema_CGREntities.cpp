/*
 * Walks the tessellation entities and takes an edge set apart: each Accept enters, passes the
 * visitor on to any non-null children if entering allowed it, and leaves in every case.
 */
#include "schema/DS3DXMLSchema_CGREntities.h"

namespace ferrox::internal {

void CATCGRSchema_CATMatReference::Accept(CATBase_CGREntityVisitor& visitor) const {
  visitor.VisitEnter(*this);
  visitor.VisitLeave(*this);
}

void CATCGRSchema_LineAttributes::Accept(CATBase_CGREntityVisitor& visitor) const {
  if (visitor.VisitEnter(*this) && color) {
    color->Accept(visitor);
  }
  visitor.VisitLeave(*this);
}

void CATCGRSchema_Polyline::Accept(CATBase_CGREntityVisitor& visitor) const {
  visitor.VisitEnter(*this);
  visitor.VisitLeave(*this);
}

CATCGRSchema_Edges::~CATCGRSchema_Edges() {
  lineAttributes.reset();
  // A vector's own destructor leaves the order of its elements open; popping from the back fixes
  // it.
  while (!polylines.empty()) {
    polylines.pop_back();
  }
}

void CATCGRSchema_Edges::Accept(CATBase_CGREntityVisitor& visitor) const {
  if (visitor.VisitEnter(*this)) {
    if (lineAttributes) {
      lineAttributes->Accept(visitor);
    }
    for (const auto& polyline : polylines) {
      if (polyline) {
        polyline->Accept(visitor);
      }
    }
  }
  visitor.VisitLeave(*this);
}

}  // namespace ferrox::internal
