#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/any.hpp>

#include "schema/CATSchema_ObjectPool.h"
#include "schema/CATSchema_TypeCode.h"

namespace ferrox::internal {

class CATSchema_SpecObject;
class CATSchema_SpecExternalLink;

// A link from an attribute to a specification object.
class CATSchema_SpecLink
{
public:
    virtual ~CATSchema_SpecLink() = default;
};

using CATSchema_SpecLinkList = std::vector<std::shared_ptr<CATSchema_SpecLink>>;
class CATSchema_SpecAttributeBase;
// Each object's list of attributes comes from the pool too: a container read
// makes one per object, and the model frees them together.
using CATSchema_SpecAttributeList = std::vector<std::unique_ptr<CATSchema_SpecAttributeBase>,
                                                CATSchema_PoolAllocator<std::unique_ptr<CATSchema_SpecAttributeBase>>>;
// A container's string, shared by the string table, objects and attributes.
using CATSchema_SharedString = std::shared_ptr<std::string>;

// The number comes last, so that a subclass's small members fill the bytes
// after it: a container read makes hundreds of thousands of attributes.
class CATSchema_SpecAttributeBase : public CATSchema_Pooled
{
public:
    virtual ~CATSchema_SpecAttributeBase() = default;
    std::string name;
    // An integer stored with the attribute; not interpreted.
    int number = 0;
};

// An attribute of a plain object or literal; the relation pass fills its
// links.
class CATSchema_SpecAttribute : public CATSchema_SpecAttributeBase
{
public:
    CATSchema_TypeCode typeCode;
    CATSchema_SpecLinkList links;
};

// An attribute that also carries a value (never an empty one).
class CATSchema_SpecAttributeWithValue : public CATSchema_SpecAttribute
{
public:
    boost::any value;
};

// The value lists of an early attribute; strings are never empty pointers.
struct CATSchema_SpecEarlyValues
{
    std::vector<double> doubles;
    std::vector<int> integers;
    std::vector<int> moreIntegers;
    std::vector<CATSchema_SharedString> strings;
};

// An attribute of an early object: its values and two link lists that the
// relation pass fills.
class CATSchema_SpecAttributeEarly : public CATSchema_SpecAttributeBase
{
public:
    CATSchema_SpecLinkList links;
    CATSchema_SpecLinkList links2;
    CATSchema_SpecEarlyValues values;
};

// An object of a specification container: its tag, type name and names,
// its attributes and its named properties. The relation members and the
// attributes' links are set only when the container's relations are read.
class CATSchema_SpecObject : public CATSchema_Pooled
{
public:
    virtual ~CATSchema_SpecObject() = default;

    // The link read after the header of plain objects and literals.
    std::shared_ptr<CATSchema_SpecExternalLink> ownerLink;
    std::shared_ptr<CATSchema_SpecLink> relation1;
    std::shared_ptr<CATSchema_SpecLink> relation2;
    CATSchema_SpecAttributeList attributes;
    // Name (empty for a property without one) and a value that is never empty.
    std::vector<std::pair<std::string, boost::any>> properties;
    // Literals only: the name stored before the value.
    std::optional<std::string> literalName;
    std::int32_t tag = 0;
    // A second integer of the header; not interpreted.
    std::int32_t secondaryTag = 0;
    std::string typeName;
    // Absent in the old header form.
    std::optional<std::string> name;
    std::optional<std::string> alternateName;

    // The first entry of that exact name, or null.
    const CATSchema_SpecAttributeBase* FindAttributeByName(const std::string& key) const;
    const CATSchema_SpecAttributeBase* GetAttributeByName(const std::string& key) const;
    const std::pair<std::string, boost::any>* FindPropertyByName(const std::string& key) const;
};

class CATSchema_SpecEarly : public CATSchema_SpecObject
{
};

// A literal: a value object; the value may be empty.
class CATSchema_SpecLiteral : public CATSchema_SpecObject
{
public:
    boost::any value;
};

using CATSchema_SpecObjectList = std::vector<std::unique_ptr<CATSchema_SpecObject>>;

} // namespace ferrox::internal
