#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "schema/CATPMISchema_RTFString.h"
#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

// The ways the PMI parser and its drivers read specification objects. They
// hold no state and change nothing.
class CATRM_PMIParserHelper
{
public:
    // The objects of exactly that type name, in list order; an object without
    // a type name matches none.
    static std::vector<const CATSchema_SpecObject*> GetSpecObjectsByName(const CATSchema_SpecObjectList& objects,
                                                                         const std::string& typeName);
    // The target of the named attribute's first link; null when the attribute
    // is absent, early or without links, or the link leads into another
    // container.
    static const CATSchema_SpecObject* GetLinkedSpecObj(const CATSchema_SpecObject& object, const std::string& name);
    // The targets of all its links, null entries included.
    static std::vector<const CATSchema_SpecObject*> GetLinkedObjVec(const CATSchema_SpecObject& object,
                                                                    const std::string& name);
    // The runs of an RTF text.
    static CATPMISchema_RTFString ParseRTFString(std::string_view text);
};

// Shares the text of the named valued attribute into `text`. False, with
// `text` unchanged, when the attribute is absent or holds no value; a value
// that is no text raises boost::bad_any_cast.
bool GetSharedTextAttribute(const CATSchema_SpecObject& object, const std::string& name, CATSchema_SharedString& text);

} // namespace ferrox::internal
