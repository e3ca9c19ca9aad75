#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/any.hpp>

namespace ferrox::internal {

class CATSchema_SpecObject;

// A link from an attribute to a specification object.
class CATSchema_SpecLink
{
public:
    virtual ~CATSchema_SpecLink() = default;
};

class CATSchema_SpecAttributeBase
{
public:
    virtual ~CATSchema_SpecAttributeBase() = default;
    std::string name;
};

// An attribute whose value is a list of links.
class CATSchema_SpecAttribute : public CATSchema_SpecAttributeBase
{
public:
    std::vector<CATSchema_SpecLink*> links;
};

// An attribute that also carries a value.
class CATSchema_SpecAttributeWithValue : public CATSchema_SpecAttribute
{
public:
    boost::any value;
};

class CATSchema_SpecAttributeEarly : public CATSchema_SpecAttributeBase
{
};

// An object of a specification container: its tag, type name and names,
// its attributes and its named properties.
class CATSchema_SpecObject
{
public:
    virtual ~CATSchema_SpecObject() = default;

    std::int32_t tag = 0;
    std::string typeName;
    std::optional<std::string> name;
    std::optional<std::string> alternateName;
    std::vector<std::unique_ptr<CATSchema_SpecAttributeBase>> attributes;
    std::vector<std::pair<std::string, boost::any>> properties;

    // The first entry of that exact name, or null.
    const CATSchema_SpecAttributeBase* FindAttributeByName(const std::string& key) const;
    const CATSchema_SpecAttributeBase* GetAttributeByName(const std::string& key) const;
    const std::pair<std::string, boost::any>* FindPropertyByName(const std::string& key) const;
};

class CATSchema_SpecEarly : public CATSchema_SpecObject
{
};

// A literal: a value object.
class CATSchema_SpecLiteral : public CATSchema_SpecObject
{
public:
    boost::any value;
};

using CATSchema_SpecObjectList = std::vector<std::unique_ptr<CATSchema_SpecObject>>;

} // namespace ferrox::internal
