/*
 * Fills a list of specification objects that the caller owns, so that tests need no container file
 * to get one. Objects are appended first, because links hold plain pointers to them; attributes
 * and properties are then attached through the static methods, which change just the object they
 * are given. The order of the calls is the order in the list and in the attributes.
 */
#include "testsupport/CATTest_SpecObjectBuilder.h"

#include <utility>

#include "schema/CATSchema_SpecObjectLink.h"

namespace ferrox::internal::test {

namespace {

// Gives one link per target in the same order. Null and repeated targets keep their place, so the
// result is as long as the input.
CATSchema_SpecLinkList MakeLinks(const std::vector<CATSchema_SpecObject*>& targets)
{
    CATSchema_SpecLinkList links;
    for (CATSchema_SpecObject* target : targets) {
        auto link = std::make_shared<CATSchema_SpecObjectLink>();
        link->object = target;
        links.push_back(std::move(link));
    }
    return links;
}

template <class T>
T& Append(CATSchema_SpecObjectList& objects, std::int32_t tag, std::string typeName)
{
    auto object = std::make_unique<T>();
    object->tag = tag;
    object->typeName = std::move(typeName);
    // Taken before the move, which leaves the pointer empty. The object itself stays where it is
    // on the heap, so the reference outlives later appends.
    T& result = *object;
    objects.push_back(std::move(object));
    return result;
}

} // namespace

CATSchema_SpecObject& CATTest_SpecObjectBuilder::Object(std::int32_t tag, std::string typeName, const char* name)
{
    CATSchema_SpecObject& object = Append<CATSchema_SpecObject>(myObjects, tag, std::move(typeName));
    // A null name leaves the object's name as constructed, while an empty string is assigned like
    // other names.
    if (name != nullptr) {
        object.name = name;
    }
    return object;
}

CATSchema_SpecEarly& CATTest_SpecObjectBuilder::Early(std::int32_t tag, std::string typeName)
{
    return Append<CATSchema_SpecEarly>(myObjects, tag, std::move(typeName));
}

CATSchema_SpecLiteral& CATTest_SpecObjectBuilder::Literal(std::int32_t tag, std::string typeName, boost::any value)
{
    CATSchema_SpecLiteral& literal = Append<CATSchema_SpecLiteral>(myObjects, tag, std::move(typeName));
    literal.value = std::move(value);
    return literal;
}

// Appends without looking for an attribute of that name, so a second call with the same name adds
// a second attribute.
void CATTest_SpecObjectBuilder::Value(CATSchema_SpecObject& object, std::string name, boost::any value)
{
    auto attribute = std::make_unique<CATSchema_SpecAttributeWithValue>();
    attribute->name = std::move(name);
    attribute->value = std::move(value);
    object.attributes.push_back(std::move(attribute));
}

void CATTest_SpecObjectBuilder::Links(CATSchema_SpecObject& object, std::string name,
                                      const std::vector<CATSchema_SpecObject*>& targets)
{
    auto attribute = std::make_unique<CATSchema_SpecAttribute>();
    attribute->name = std::move(name);
    attribute->links = MakeLinks(targets);
    object.attributes.push_back(std::move(attribute));
}

CATSchema_SpecAttributeEarly& CATTest_SpecObjectBuilder::EarlyAttribute(CATSchema_SpecObject& object, std::string name,
                                                                        std::vector<double> reals,
                                                                        const std::vector<CATSchema_SpecObject*>& links)
{
    auto attribute = std::make_unique<CATSchema_SpecAttributeEarly>();
    attribute->name = std::move(name);
    attribute->values.doubles = std::move(reals);
    attribute->links = MakeLinks(links);
    // The caller uses this reference to fill further parts of the attribute, such as a second list
    // made with LinkList.
    CATSchema_SpecAttributeEarly& result = *attribute;
    object.attributes.push_back(std::move(attribute));
    return result;
}

CATSchema_SpecLinkList CATTest_SpecObjectBuilder::LinkList(const std::vector<CATSchema_SpecObject*>& targets)
{
    return MakeLinks(targets);
}

// Properties are kept in a sequence apart from the attributes, with the name and value side by
// side.
void CATTest_SpecObjectBuilder::Property(CATSchema_SpecObject& object, std::string name, boost::any value)
{
    object.properties.emplace_back(std::move(name), std::move(value));
}

// Makes a separate shared string for each text, so equal texts do not share one.
std::vector<CATSchema_SharedString> CATTest_SpecObjectBuilder::Texts(const std::vector<std::string>& texts)
{
    std::vector<CATSchema_SharedString> shared;
    shared.reserve(texts.size());
    for (const std::string& text : texts) {
        shared.push_back(Text(text));
    }
    return shared;
}

} // namespace ferrox::internal::test
