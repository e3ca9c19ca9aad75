/*
 * Maps a record's code byte to the driver that reads it. Find answers from the calling thread's
 * override when one is set, otherwise from a table built on the first such call and shared by all
 * threads. Null means that the code has no driver.
 */
#include "cgr/CATRM_CGRDriver.h"

#include <memory>
#include <vector>

namespace ferrox::internal {

namespace {

thread_local const CATRM_CGRDriverTable::Table* theOverride = nullptr;

struct Drivers
{
    Drivers()
    {
        // Must precede the Add calls, which take a code as free only when its entry is null.
        table.fill(nullptr);
        Add<CATCGRSchema_Face>(0x01);
        Add<CATCGRSchema_Edge3D>(0x02);
        Add<CATCGRSchema_Line3D>(0x03);
        Add<CATCGRSchema_Marker3D>(0x05);
        Add<CATCGRSchema_Line3DGP>(0x52);
        Add<CATCGRSchema_Marker3DGP>(0x54);
        Add<CATCGRSchema_Fixed3DArrowGP>(0x55);
        Add<CATCGRSchema_FixedPlaneGP>(0x56);
        Add<CATCGRSchema_BagRep>(0x62);
        Add<CATCGRSchema_Custom3DRep>(0x64);
        Add<CATCGRSchema_Cylinder3DRep>(0x65);
        Add<CATCGRSchema_Line3DRep>(0x68);
        Add<CATCGRSchema_Point3DRep>(0x73);
        Add<CATCGRSchema_Fixed3D2ArrowGP>(0x77);
        Add<CATCGRSchema_MonoWireRep>(0x78);
        Add<CATCGRSchema_2DTo3DRep>(0x89);
        Add<CATCGRSchema_Semantic3DBagRep>(0x93);
        Add<CATCGRSchema_PolygonalRep>(0x95);
        Add<CATCGRSchema_Filter3DBagRep>(0x9A);
        Add<CATCGRSchema_Axis3DSystemRep>(0xA1);
        Add<CATCGRSchema_BagRepWithToleranceScale>(0xA3);
        Add<CATCGRSchema_Vis3DFixedSizeNodeGroupRep>(0xB9);
    }
    template <class T>
    void Add(std::uint8_t code)
    {
        if (table[code] == nullptr) {
            owned.push_back(std::make_unique<CATRM_CGREntityDriver<T>>());
            // The table points at the driver objects themselves, so growth of owned, which moves
            // only the unique_ptrs, leaves its entries valid.
            table[code] = owned.back().get();
        }
    }
    CATRM_CGRDriverTable::Table table;
    std::vector<std::unique_ptr<CATRM_CGRBaseDriver>> owned;
};

} // namespace

const CATRM_CGRBaseDriver* CATRM_CGRDriverTable::Find(std::uint8_t code)
{
    if (theOverride != nullptr) {
        // An override replaces the whole table: a code it leaves null does not fall back to the
        // built-in driver.
        return (*theOverride)[code];
    }
    static const Drivers drivers;
    return drivers.table[code];
}

CATRM_CGRDriverTable::ScopedOverride::ScopedOverride(const Table& table) : myPrevious(theOverride)
{
    // Only the address is kept, so the table must outlive this object.
    theOverride = &table;
}

CATRM_CGRDriverTable::ScopedOverride::~ScopedOverride()
{
    // Nested overrides must end in reverse order, on the thread that made them.
    theOverride = myPrevious;
}

} // namespace ferrox::internal
