#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "schema/CATPMISchema_Entities.h"

namespace ferrox::internal {

class CATSchema_SpecObject;
class CATRM_PMIParserContext;

// Creates the PMI entity of one specification-object type and reads the
// object into it. Drivers hold no state.
class CATRM_PMIBaseDriver
{
public:
    virtual ~CATRM_PMIBaseDriver() = default;
    virtual void Paste(const CATSchema_SpecObject& source, CATPMISchema_Entity& target,
                       CATRM_PMIParserContext& context) const = 0;
    // A new entity in its default state; nothing is read.
    virtual boost::intrusive_ptr<CATPMISchema_Entity> CreateEntity() const = 0;
};

// The driver of one PMI schema class. Paste runs the steps of the entity's
// base classes first, then its own; the entity must be of that class.
template <class Entity>
class CATRM_PMIEntityDriver : public CATRM_PMIBaseDriver
{
public:
    void Paste(const CATSchema_SpecObject& source, CATPMISchema_Entity& target,
               CATRM_PMIParserContext& context) const override;
    boost::intrusive_ptr<CATPMISchema_Entity> CreateEntity() const override
    {
        return boost::intrusive_ptr<CATPMISchema_Entity>(new Entity());
    }
};

#define FERROX_PMI_DECLARE_PASTE(Class)                                                                                \
    template <>                                                                                                        \
    void CATRM_PMIEntityDriver<Class>::Paste(const CATSchema_SpecObject& source, CATPMISchema_Entity& target,          \
                                             CATRM_PMIParserContext& context) const;
FERROX_PMI_DECLARE_PASTE(CATPMISchema_Capture)
FERROX_PMI_DECLARE_PASTE(CATPMISchema_DatumFeatureDft)
FERROX_PMI_DECLARE_PASTE(CATPMISchema_DatumTargetDft)
FERROX_PMI_DECLARE_PASTE(CATPMISchema_Tolerance)
FERROX_PMI_DECLARE_PASTE(CATPMISchema_Roughness)
FERROX_PMI_DECLARE_PASTE(CATPMISchema_DatumFeatureDrw)
FERROX_PMI_DECLARE_PASTE(CATPMISchema_DatumTargetDrw)
FERROX_PMI_DECLARE_PASTE(CATPMISchema_Dimension)
FERROX_PMI_DECLARE_PASTE(CATPMISchema_Leader)
FERROX_PMI_DECLARE_PASTE(CATPMISchema_Text)
FERROX_PMI_DECLARE_PASTE(CATPMISchema_View)
#undef FERROX_PMI_DECLARE_PASTE

// The drivers of the object types the PMI parser reads, by
// exact type name: "CATTPSCapture", "DftDatumFeature", "DftDatumTarget",
// "DftGDT", "DftRough", "DrwDatumFeature", "DrwDatumTarget", "DrwDimension",
// "DrwLeader", "DrwText" and "View". Built on first use, then read only.
class CATRM_PMIDriverTable
{
public:
    using Lookup = std::function<const CATRM_PMIBaseDriver*(const std::string& typeName)>;

    // The driver of the type, or null.
    static const CATRM_PMIBaseDriver* Find(const std::string& typeName);

    // For tests: while alive, Find on the calling thread asks the given
    // lookup instead of the table. Overrides nest.
    class ScopedOverride
    {
    public:
        explicit ScopedOverride(Lookup lookup);
        ~ScopedOverride();
        ScopedOverride(const ScopedOverride&) = delete;
        ScopedOverride& operator=(const ScopedOverride&) = delete;

    private:
        friend class CATRM_PMIDriverTable;
        Lookup myLookup;
        ScopedOverride* myOuter;
    };
};

} // namespace ferrox::internal
