#pragma once

#include <variant>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_BaseObject.h"
#include "kit/ModelData/ModelData_PMIPlane.h"
#include "kit/ModelData/ModelData_PMISymbolComponentImpl.h"
#include "kit/ModelData/ModelData_Point.h"

namespace ferrox {

// The drawing of one PMI element: its plane and its components, in the
// order added, in model coordinates. Components are kept as what they mean
// (a text stays a text with its position and height, a symbol its code), not
// as outlines. Bad values (a polyline of fewer than two points, a negative
// radius or height, a coordinate that is not a finite number) are refused
// with a Base_Exception. An element is built on one thread (a provider's
// Feed) and only read afterwards.
class FERROX_EXPORT ModelData_PMIGraphicalElement : public ModelData_BaseObject {
public:
  // Connected straight segments through the points.
  struct Polyline {
    std::vector<ModelData_Point> points;
  };
  // A circular arc in the element's plane about the centre, counter-clockwise
  // about the plane's normal from the start angle to the end angle (radians,
  // 0 on the plane's X direction); filled makes it a disc (a sector).
  struct Arc {
    ModelData_Point centre;
    double radius = 0.0;
    double startAngle = 0.0;
    double endAngle = 0.0;
    bool filled = false;
  };
  // A filled triangle.
  struct Triangle {
    ModelData_Point corners[3];
  };
  // A text in the element's plane: position is the left end of its base
  // line, height the font height.
  struct Text {
    Base_UTF16String text;
    ModelData_Point position;
    double height = 0.0;
  };
  using Symbol = ModelData_PMISymbolComponentImpl;
  using Component = std::variant<Polyline, Arc, Triangle, Text, Symbol>;

  // Visits the components in order (Accept).
  class FERROX_EXPORT ComponentVisitor {
  public:
    virtual ~ComponentVisitor();
    virtual void operator()(const Polyline& polyline) = 0;
    virtual void operator()(const Arc& arc) = 0;
    virtual void operator()(const Triangle& triangle) = 0;
    virtual void operator()(const Text& text) = 0;
    virtual void operator()(const Symbol& symbol) = 0;
  };

  class FERROX_EXPORT Impl : public ModelData_BaseObject::Impl {
  public:
    int TypeId() const noexcept override;
    ModelData_PMIPlane plane;
    std::vector<Component> components;
  };

  // A new element without plane or components.
  static ModelData_PMIGraphicalElement Create();
  ModelData_PMIGraphicalElement() noexcept = default;
  explicit ModelData_PMIGraphicalElement(const ModelData_BaseObject& object) noexcept;

  void SetPlane(const ModelData_PMIPlane& plane);
  ModelData_PMIPlane Plane() const;

  void AddPolyline(std::vector<ModelData_Point> points);
  void AddArc(const ModelData_Point& centre, double radius, double startAngle, double endAngle, bool filled);
  void AddTriangle(const ModelData_Point& a, const ModelData_Point& b, const ModelData_Point& c);
  void AddText(const Base_UTF16String& text, const ModelData_Point& position, double height);
  void AddSymbol(ModelData_PMISymbolComponentImpl::SymbolType code, const ModelData_Point& position, double height);
  // Checks the component as the Add functions do, then appends it.
  void AddComponent(Component component);

  bool IsEmpty() const noexcept;
  const std::vector<Component>& Components() const;
  void Accept(ComponentVisitor& visitor) const;

  // The reason a component would be refused, or nullptr when it is sound.
  static const char* CheckComponent(const Component& component) noexcept;

private:
  Impl& ElementImpl() const;
};

}  // namespace ferrox
