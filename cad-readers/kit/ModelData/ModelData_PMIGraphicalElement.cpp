/*
 * Builds and reads back the drawing of one PMI element. The shape-specific Add functions pack
 * their arguments into a variant component and go through AddComponent, which has CheckComponent
 * judge it before it is stored, so a component added this way has passed the checks. Changing an
 * empty handle throws, while reading one gives an empty plane or an empty list. Accept walks the
 * same list and hands each component to the visitor in its own type.
 */
#include "kit/ModelData/ModelData_PMIGraphicalElement.h"

#include <cmath>
#include <utility>

#include "kit/Base/Base_Exception.h"

namespace ferrox {

namespace {

bool IsFinite(const ModelData_Point& point) noexcept {
  return std::isfinite(point.X()) && std::isfinite(point.Y()) && std::isfinite(point.Z());
}

// One overload per alternative of Component, chosen by std::visit, so a new alternative without an
// overload here does not compile. The reasons are string literals: they need no allocation in
// these noexcept functions and stay valid after the call.
struct Checker {
  const char* operator()(const ModelData_PMIGraphicalElement::Polyline& polyline) const noexcept {
    // One point gives no segment; two equal points pass, as only the count and the coordinates are
    // tested.
    if (polyline.points.size() < 2) return "a PMI polyline needs at least two points";
    for (const ModelData_Point& point : polyline.points) {
      if (!IsFinite(point)) return "a PMI polyline point is not a finite number";
    }
    return nullptr;
  }
  const char* operator()(const ModelData_PMIGraphicalElement::Arc& arc) const noexcept {
    if (!IsFinite(arc.centre)) return "a PMI arc centre is not a finite number";
    // The finite test is needed beside the sign test because NaN < 0.0 is false, so a NaN radius
    // would otherwise pass. A radius of zero is accepted.
    if (!std::isfinite(arc.radius) || arc.radius < 0.0) return "a PMI arc radius is not a finite number of zero or more";
    // The angles need not be ordered or within one turn: a start of 3.0 with an end of 1.0 passes.
    if (!std::isfinite(arc.startAngle) || !std::isfinite(arc.endAngle)) {
      return "a PMI arc angle is not a finite number";
    }
    return nullptr;
  }
  const char* operator()(const ModelData_PMIGraphicalElement::Triangle& triangle) const noexcept {
    for (const ModelData_Point& corner : triangle.corners) {
      if (!IsFinite(corner)) return "a PMI triangle corner is not a finite number";
    }
    return nullptr;
  }
  const char* operator()(const ModelData_PMIGraphicalElement::Text& text) const noexcept {
    // The string itself is not checked, so an empty text is accepted.
    if (!IsFinite(text.position)) return "a PMI text position is not a finite number";
    if (!std::isfinite(text.height) || text.height < 0.0) return "a PMI text height is not a finite number of zero or more";
    return nullptr;
  }
  const char* operator()(const ModelData_PMIGraphicalElement::Symbol& symbol) const noexcept {
    if (!IsFinite(symbol.position)) return "a PMI symbol position is not a finite number";
    if (!std::isfinite(symbol.height) || symbol.height < 0.0) {
      return "a PMI symbol height is not a finite number of zero or more";
    }
    // Only negative codes are refused; None (0) and a free code such as 4 pass, so a visitor has
    // to cope with them.
    if (symbol.code < 0) return "a PMI symbol code is negative";
    return nullptr;
  }
};

}  // namespace

ModelData_PMIGraphicalElement::ComponentVisitor::~ComponentVisitor() = default;

int ModelData_PMIGraphicalElement::Impl::TypeId() const noexcept { return ModelData_TI_PMIGraphicalElement; }

ModelData_PMIGraphicalElement ModelData_PMIGraphicalElement::Create() {
  ModelData_PMIGraphicalElement element;
  element.myObject = new Impl();
  element.Increment();
  return element;
}

ModelData_PMIGraphicalElement::ModelData_PMIGraphicalElement(const ModelData_BaseObject& object) noexcept
    : ModelData_BaseObject(object, ModelData_TI_PMIGraphicalElement, ModelData_TI_PMIGraphicalElement) {}

// The gate for the functions that change the element. The readers test IsNull themselves instead,
// so that they can answer for an empty handle without throwing.
ModelData_PMIGraphicalElement::Impl& ModelData_PMIGraphicalElement::ElementImpl() const {
  if (IsNull()) {
    throw Base_Exception("an empty PMI graphical element cannot be used");
  }
  return *ImplAs<Impl>();
}

void ModelData_PMIGraphicalElement::SetPlane(const ModelData_PMIPlane& plane) { ElementImpl().plane = plane; }

ModelData_PMIPlane ModelData_PMIGraphicalElement::Plane() const {
  return IsNull() ? ModelData_PMIPlane() : ImplAs<Impl>()->plane;
}

const char* ModelData_PMIGraphicalElement::CheckComponent(const Component& component) noexcept {
  return std::visit(Checker(), component);
}

void ModelData_PMIGraphicalElement::AddComponent(Component component) {
  // Fetched before the check, so an empty handle is reported first, even when the component is bad
  // too.
  Impl& impl = ElementImpl();
  if (const char* reason = CheckComponent(component)) {
    throw Base_Exception(reason);
  }
  // Reached only by a component that passed, so a refused one leaves the list as it was.
  impl.components.push_back(std::move(component));
}

void ModelData_PMIGraphicalElement::AddPolyline(std::vector<ModelData_Point> points) {
  AddComponent(Polyline{std::move(points)});
}

void ModelData_PMIGraphicalElement::AddArc(const ModelData_Point& centre, double radius, double startAngle,
                                           double endAngle, bool filled) {
  AddComponent(Arc{centre, radius, startAngle, endAngle, filled});
}

void ModelData_PMIGraphicalElement::AddTriangle(const ModelData_Point& a, const ModelData_Point& b,
                                                const ModelData_Point& c) {
  AddComponent(Triangle{{a, b, c}});
}

void ModelData_PMIGraphicalElement::AddText(const Base_UTF16String& text, const ModelData_Point& position,
                                            double height) {
  AddComponent(Text{text, position, height});
}

void ModelData_PMIGraphicalElement::AddSymbol(ModelData_PMISymbolComponentImpl::SymbolType code,
                                              const ModelData_Point& position, double height) {
  AddComponent(Symbol{code, position, height});
}

// Only components count: an element that has a plane but nothing drawn is still empty.
bool ModelData_PMIGraphicalElement::IsEmpty() const noexcept {
  return IsNull() || ImplAs<Impl>()->components.empty();
}

const std::vector<ModelData_PMIGraphicalElement::Component>& ModelData_PMIGraphicalElement::Components() const {
  // The function returns a reference, so an empty handle needs a list that outlives the call; all
  // empty handles share this one.
  static const std::vector<Component> none;
  return IsNull() ? none : ImplAs<Impl>()->components;
}

void ModelData_PMIGraphicalElement::Accept(ComponentVisitor& visitor) const {
  for (const Component& component : Components()) {
    // The generic lambda is instantiated for each alternative, which selects the matching virtual
    // overload of the visitor at compile time.
    std::visit([&visitor](const auto& value) { visitor(value); }, component);
  }
}

}  // namespace ferrox
