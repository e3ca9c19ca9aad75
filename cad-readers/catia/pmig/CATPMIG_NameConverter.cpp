/*
 * Turns the stored name of a PMI entity into a readable one by double dispatch. Convert passes a
 * fresh visitor to the entity, which selects the VisitEnter overload for its class; that overload
 * looks up the first 32 characters of the name in its own table and leaves the result in the
 * visitor's name member, where Convert picks it up. Tables are not shared between entity classes,
 * so a dimension key at the start of a tolerance's name is not recognised and the name stays as
 * stored.
 */
#include "pmig/CATPMIG_NameConverter.h"

#include <unordered_map>
#include <utility>

namespace ferrox::internal {

namespace {

using NameTable = std::unordered_map<std::string, std::string>;

// Keys are compared whole, filler underscores included, so a table key of another length could
// never match.
constexpr std::size_t KeyLength = 32;
// Names shorter than this keep their stored text even when they start with
// a key.
constexpr std::size_t ShortestConverted = 34;

// The version from which datum features take the second name of their pair.
constexpr std::int32_t DatumFeatureNamingVersion = 62190;

// Gives a pointer into the table, or null when the name is too short or its key is unknown. The
// pointer outlives the call because the tables passed in are static. As a template it serves both
// the tables with one name per key and the datum feature table with its pairs.
template <class Table>
const typename Table::mapped_type* FindKind(const Table& table, const std::string& stored)
{
    // This test also keeps the callers' substr(KeyLength) valid, since substr throws when its
    // start lies past the end of the string.
    if (stored.size() < ShortestConverted) {
        return nullptr;
    }
    const auto found = table.find(stored.substr(0, KeyLength));
    return found == table.end() ? nullptr : &found->second;
}

// Swaps the key for the readable name and keeps the rest: "FxCATPMI_Tol_Flatness___________.1" has
// 34 characters and becomes "Flatness.1", while the same key followed by a single character has 33
// and comes back unchanged.
std::string Renamed(const NameTable& table, const std::string& stored)
{
    const std::string* kind = FindKind(table, stored);
    return kind == nullptr ? stored : *kind + stored.substr(KeyLength);
}

class CATPMIG_NameConverterImpl : public CATBase_PMIVoidEntityVisitor<true>
{
public:
    bool VisitEnter(const CATPMISchema_DatumFeature& entity) override
    {
        // The names before and from the naming version.
        static const std::unordered_map<std::string, std::pair<std::string, std::string>> table = {
            {"FxCATPMI_Datum_SimpleDatum______", {"Simple Datum", "Datum Feature"}},
            {"FxCATPMI_Datum_Datum____________", {"Datum", "Datum Feature"}},
        };
        const auto* names = FindKind(table, Stored(entity));
        if (names == nullptr) {
            name = entity.Name;
        } else {
            // With the simple datum key followed by ".1", version 62189 gives "Simple Datum.1" and
            // version 62190 gives "Datum Feature.1".
            name = (entity.Version < DatumFeatureNamingVersion ? names->first : names->second) +
                   entity.Name.substr(KeyLength);
        }
        return false;
    }
    bool VisitEnter(const CATPMISchema_DatumTarget& entity) override
    {
        // Both keys lead to the same readable name, so the display name no longer tells the two
        // kinds apart.
        static const NameTable table = {
            {"FxCATPMI_Target_Target__________", "Datum Target"},
            {"FxCATPMI_Target_TargetPart______", "Datum Target"},
        };
        name = Renamed(table, entity.Name);
        return false;
    }
    bool VisitEnter(const CATPMISchema_Dimension& entity) override
    {
        static const NameTable table = {
            {"FxCATPMI_Dim_LinearSize_________", "Linear Size"},
            {"FxCATPMI_Dim_AngularSize________", "Angular Size"},
            {"FxCATPMI_Dim_ChamferDim_________", "Chamfer Dim"},
            {"FxCATPMI_Dim_BasicDim___________", "Basic dimension"},
            {"FxCATPMI_Dim_SecondLinear_______", "Second Linear Size"},
            {"FxCATPMI_Dim_RadiusSize_________", "Radius Size"},
            {"FxCATPMI_Dim_DiameterSize_______", "Diameter Size"},
            {"FxCATPMI_Dim_Dimension__________", "Dimension"},
            {"FxCATPMI_Dim_Curvilinear________", "Curvilinear Size"},
        };
        name = Renamed(table, entity.Name);
        return false;
    }
    bool VisitEnter(const CATPMISchema_Roughness& entity) override
    {
        static const NameTable table = {{"FxCATPMI_Rough_Roughness________", "Roughness"}};
        name = Renamed(table, entity.Name);
        return false;
    }
    bool VisitEnter(const CATPMISchema_Text& entity) override
    {
        static const NameTable table = {
            {"FxCATPMI_Text_Text______________", "Text"},
            {"FxCATPMI_Text_FlagNote__________", "Flag Note"},
        };
        name = Renamed(table, entity.Name);
        return false;
    }
    bool VisitEnter(const CATPMISchema_Tolerance& entity) override
    {
        static const NameTable table = {
            {"FxCATPMI_Tol_Straightness_______", "Straightness"},
            {"FxCATPMI_Tol_AxisStraight_______", "Axis Straightness"},
            {"FxCATPMI_Tol_Flatness___________", "Flatness"},
            {"FxCATPMI_Tol_Circularity________", "Circularity"},
            {"FxCATPMI_Tol_Cylindricity_______", "Cylindricity"},
            {"FxCATPMI_Tol_LineProfile________", "Profile of a line"},
            {"FxCATPMI_Tol_SurfProfile________", "Profile of a surface"},
            {"FxCATPMI_Tol_PatternLoc_________", "Pattern location"},
            {"FxCATPMI_Tol_Parallelism________", "Parallelism"},
            {"FxCATPMI_Tol_Perpendicular______", "Perpendicularity"},
            {"FxCATPMI_Tol_Angularity_________", "Angularity"},
            {"FxCATPMI_Tol_Position___________", "Position"},
            {"FxCATPMI_Tol_Concentricity______", "Concentricity"},
            {"FxCATPMI_Tol_Symmetry___________", "Symmetry"},
            {"FxCATPMI_Tol_Coaxiality_________", "Coaxiality"},
            {"FxCATPMI_Tol_Runout_____________", "Runout"},
            {"FxCATPMI_Tol_TotalRunout________", "Total runout"},
            {"FxCATPMI_Tol_CircularRunout_____", "Circular runout"},
            {"FxCATPMI_Tol_Taper______________", "Taper"},
        };
        name = Renamed(table, entity.Name);
        return false;
    }

    // A view's entities are named on their own, never as the view.
    bool VisitEnter(const CATPMISchema_View&) override { return false; }

    // Empty until an overload sets it. The overload for views leaves it alone, so converting a
    // view gives an empty string.
    std::string name;

private:
    static const std::string& Stored(const CATPMISchema_Entity& entity) { return entity.Name; }
};

} // namespace

std::string CATPMIG_NameConverter::Convert(const CATPMISchema_Entity& entity)
{
    CATPMIG_NameConverterImpl converter;
    entity.Accept(converter);
    // A member of a local object is not moved implicitly on return, so without std::move the
    // string would be copied.
    return std::move(converter.name);
}

} // namespace ferrox::internal
