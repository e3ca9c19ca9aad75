/*
 * Copies the entries of one PMI table into another with their lengths multiplied by a scale. The
 * loop at the end hands the entries in source order to a single Scaler, whose two maps remember
 * the copy made for each source plane and element. Data entries and saved views that refer to the
 * same element therefore get the same copy, whichever asks first. A copy that fails is remembered
 * as an empty one, and the callers test for that.
 */
#include "pmig/CATPMIG_ScaledTable.h"

#include <cmath>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "base/CATBase_Warnings.h"
#include "kit/ModelData/ModelData_Plane.h"

namespace ferrox::internal {

namespace {

using Element = ModelData_PMIGraphicalElement;

// Serves one table and one scale, because the remembered copies are valid for that scale alone.
// The maps are keyed by object address, so the source objects must stay alive as long as the
// Scaler does.
class Scaler
{
public:
    Scaler(double scale, std::string partName) : myScale(scale), myPartName(std::move(partName)) {}

    ModelData_Point Point(const ModelData_Point& p) const
    {
        return ModelData_Point(p.X() * myScale, p.Y() * myScale, p.Z() * myScale);
    }

    // Planes are shared by the elements drawn in them and listed in the
    // table once: each gets one copy, empty when its origin scales beyond
    // the finite numbers.
    ModelData_PMIPlane Plane(const ModelData_PMIPlane& plane)
    {
        // The new entry starts as a null plane and stays null when the origin overflows, for
        // example X = 1e308 with scale 1000. Later requests find that null plane and do not try
        // again.
        auto [found, isNew] = myPlanes.try_emplace(plane.Object());
        if (isNew) {
            const gp_Ax3 axis = plane.Placement().Ax3();
            const gp_Pnt origin = Point(ModelData_Point(axis.Location())).Point();
            if (std::isfinite(origin.X()) && std::isfinite(origin.Y()) && std::isfinite(origin.Z())) {
                // Starting from the source axes and replacing just the location keeps the plane's
                // directions as they were.
                gp_Ax3 scaled(axis);
                scaled.SetLocation(origin);
                found->second = ModelData_PMIPlane(ModelData_Plane(ModelData_Axis3Placement(scaled)));
                found->second.SetName(plane.Name());
            }
        }
        return found->second;
    }

    // The copy of the element, empty when its scaled geometry is not finite.
    ModelData_PMIGraphicalElement GraphicalElement(const ModelData_PMIGraphicalElement& element)
    {
        // A null element has no object to serve as a key, so it is handed back before the lookup.
        if (element.IsNull()) {
            return element;
        }
        auto [found, isNew] = myElements.try_emplace(element.Object());
        if (isNew) {
            // Copy may insert into myPlanes but never into myElements, so found is still valid
            // when the result is assigned.
            found->second = Copy(element);
        }
        return found->second;
    }

    // Returns default data after the warning, which the caller drops. The warning is given per
    // data entry, not per element, so two entries with the same failed element warn twice.
    ModelData_PMIData Data(const ModelData_PMIData& data)
    {
        const ModelData_PMIGraphicalElement element = GraphicalElement(data.GraphicalElement());
        if (element.IsEmpty()) {
            CATBase_Warn("PMI element '" + data.Name().ToUTF8().String() + "' of part '" + myPartName +
                         "' lies beyond the numbers of the length unit asked for; it was skipped.");
            return {};
        }
        ModelData_PMIData copy(element);
        copy.SetType(data.Type());
        copy.SetName(data.Name());
        return copy;
    }

    // Elements come through the same map as those of the data entries, so the view refers to the
    // copies in the target table. The camera's direction is no length and passes unscaled.
    ModelData_PMISavedView View(const ModelData_PMISavedView& view)
    {
        const ModelData_PMICamera& camera = view.Camera();
        ModelData_PMISavedView copy(
            ModelData_PMICamera(Point(camera.FirstPoint()), Point(camera.SecondPoint()), camera.Direction()),
            view.Name());
        for (const ModelData_PMIGraphicalElement& element : view.GraphicalElements()) {
            copy.AddGraphicalElement(GraphicalElement(element));
        }
        return copy;
    }

private:
    Element::Component Component(const Element::Component& component) const
    {
        // The lambda names its return type because std::visit needs the same type from each
        // alternative.
        return std::visit(
            [this](const auto& value) -> Element::Component {
                using T = std::decay_t<decltype(value)>;
                // Beginning with a full copy carries over whatever is not a length; the branches
                // overwrite just positions and sizes. With scale 0.1 an arc of radius 10 gets
                // radius 1 and keeps its angles.
                T scaled = value;
                if constexpr (std::is_same_v<T, Element::Polyline>) {
                    for (ModelData_Point& p : scaled.points) {
                        p = Point(p);
                    }
                } else if constexpr (std::is_same_v<T, Element::Arc>) {
                    scaled.centre = Point(value.centre);
                    scaled.radius = value.radius * myScale;
                } else if constexpr (std::is_same_v<T, Element::Triangle>) {
                    for (ModelData_Point& p : scaled.corners) {
                        p = Point(p);
                    }
                } else {
                    // A text or a symbol.
                    scaled.position = Point(value.position);
                    scaled.height = value.height * myScale;
                }
                return scaled;
            },
            component);
    }

    ModelData_PMIGraphicalElement Copy(const ModelData_PMIGraphicalElement& element)
    {
        const ModelData_PMIPlane source = element.Plane();
        const ModelData_PMIPlane plane = source.IsNull() ? source : Plane(source);
        // Tells an element that never had a plane, which is copied without one, from an element
        // whose plane could not be scaled, which is given up.
        if (!source.IsNull() && plane.IsNull()) {
            return {};
        }
        ModelData_PMIGraphicalElement copy = ModelData_PMIGraphicalElement::Create();
        copy.SetName(element.Name());
        copy.SetPlane(plane);
        for (const Element::Component& component : element.Components()) {
            Element::Component scaled = Component(component);
            // One refused component discards the whole element, so no partly drawn annotation
            // reaches the target.
            if (Element::CheckComponent(scaled) != nullptr) {
                return {};
            }
            copy.AddComponent(std::move(scaled));
        }
        return copy;
    }

    double myScale;
    std::string myPartName;
    std::unordered_map<const Base_HandledObject*, ModelData_PMIPlane> myPlanes;
    std::unordered_map<const Base_HandledObject*, ModelData_PMIGraphicalElement> myElements;
};

} // namespace

void CATPMIG_AddScaledEntries(const ModelData_PMITable& source, double scale, ModelData_PMITable& target,
                              const std::string& partName)
{
    Scaler scaler(scale, partName);
    for (const ModelData_PMITable::Entry& entry : source.Entries()) {
        if (const auto* data = std::get_if<ModelData_PMIData>(&entry)) {
            const ModelData_PMIData copy = scaler.Data(*data);
            if (!copy.IsEmpty()) {
                target.Add(copy);
            }
        } else if (const auto* plane = std::get_if<ModelData_PMIPlane>(&entry)) {
            // If an element has already asked for this plane, the lookup gives that same copy, so
            // plane and element stay linked in the target.
            if (const ModelData_PMIPlane copy = scaler.Plane(*plane); !copy.IsNull()) {
                target.AddPlane(copy);
            }
        } else if (const auto* view = std::get_if<ModelData_PMISavedView>(&entry)) {
            target.AddView(scaler.View(*view));
        }
    }
}

} // namespace ferrox::internal
