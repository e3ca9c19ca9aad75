#pragma once

namespace ferrox::internal {

class DS3DXMLBase_EntityVisitor;

// What the parsed model's root offers its visitor. The schema entities
// implement it; the model reaches its root through it without knowing the
// schema classes, which live in a layer above.
class DS3DXMLBase_Visitable {
public:
  virtual ~DS3DXMLBase_Visitable() = default;
  virtual void Accept(DS3DXMLBase_EntityVisitor& visitor) const = 0;
};

}  // namespace ferrox::internal
