#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>

#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal::test {

// Builds specification objects in memory, as the container reader leaves
// them after the relation pass: plain objects, early objects and literals
// with valued, linked and early attributes and named properties. Links are
// object links to objects of the same list.
class CATTest_SpecObjectBuilder
{
public:
    explicit CATTest_SpecObjectBuilder(CATSchema_SpecObjectList& objects) : myObjects(objects) {}

    // Appends an object; the reference stays valid while the list lives.
    CATSchema_SpecObject& Object(std::int32_t tag, std::string typeName, const char* name = nullptr);
    CATSchema_SpecEarly& Early(std::int32_t tag, std::string typeName);
    CATSchema_SpecLiteral& Literal(std::int32_t tag, std::string typeName, boost::any value);

    // A valued attribute.
    static void Value(CATSchema_SpecObject& object, std::string name, boost::any value);
    // An attribute linking the targets in order (a null target gives a link
    // to no object).
    static void Links(CATSchema_SpecObject& object, std::string name,
                      const std::vector<CATSchema_SpecObject*>& targets);
    // An early attribute with its reals and its first link list.
    static CATSchema_SpecAttributeEarly& EarlyAttribute(CATSchema_SpecObject& object, std::string name,
                                                        std::vector<double> reals,
                                                        const std::vector<CATSchema_SpecObject*>& links = {});
    // Object links to the targets, for an early attribute's second list.
    static CATSchema_SpecLinkList LinkList(const std::vector<CATSchema_SpecObject*>& targets);
    static void Property(CATSchema_SpecObject& object, std::string name, boost::any value);
    static CATSchema_SharedString Text(std::string text) { return std::make_shared<std::string>(std::move(text)); }
    static std::vector<CATSchema_SharedString> Texts(const std::vector<std::string>& texts);

private:
    CATSchema_SpecObjectList& myObjects;
};

} // namespace ferrox::internal::test
