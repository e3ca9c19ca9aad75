/*
 * Models the properties of a part or product as three small classes behind one visitor. Accept
 * calls the enter and leave operations for the object's own type, one after the other. These
 * entities have no children to walk, so the result of enter is ignored and leave follows even when
 * enter returns false.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/any.hpp>
#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_HandledObject.h"

namespace ferrox::internal {

class CATPropSchema_Custom;
class CATPropSchema_Mechanical;
class CATPropSchema_Product;

class CATBase_PropertyEntityVisitor
{
public:
    virtual ~CATBase_PropertyEntityVisitor() = default;
    // The operations have empty defaults, so a visitor overrides just the kinds it wants and
    // silently passes over the others.
    virtual bool VisitEnter(const CATPropSchema_Custom&) { return true; }
    virtual void VisitLeave(const CATPropSchema_Custom&) {}
    virtual bool VisitEnter(const CATPropSchema_Mechanical&) { return true; }
    virtual void VisitLeave(const CATPropSchema_Mechanical&) {}
    virtual bool VisitEnter(const CATPropSchema_Product&) { return true; }
    virtual void VisitLeave(const CATPropSchema_Product&) {}
};

// The properties of a part or product: user-defined, mechanical and product
// properties, each read from one specification object.
class CATPropSchema_Entity : public ferrox::Base_HandledObject
{
public:
    virtual void Accept(CATBase_PropertyEntityVisitor& visitor) const = 0;
};

class CATPropSchema_Custom : public CATPropSchema_Entity
{
public:
    void Accept(CATBase_PropertyEntityVisitor& visitor) const override
    {
        visitor.VisitEnter(*this);
        visitor.VisitLeave(*this);
    }
    // Empty when no display name was set, which differs from a display name that is an empty
    // string.
    std::optional<std::string> DisplayName;
    std::string TypeName;
    // Starts empty. Read it with boost::any_cast to the exact type stored: an int does not come
    // out as a double, and the reference form throws on a mismatch where the pointer form returns
    // null.
    boost::any Value;
};

enum class CATPropSchema_MechanicalKind : std::int32_t { Unknown = 0, Volume = 1, Mass = 2, WetArea = 3 };

class CATPropSchema_Mechanical : public CATPropSchema_Entity
{
public:
    void Accept(CATBase_PropertyEntityVisitor& visitor) const override
    {
        visitor.VisitEnter(*this);
        visitor.VisitLeave(*this);
    }
    // Value is meaningful only together with Kind; while Kind is Unknown, the 0.0 is just the
    // default.
    CATPropSchema_MechanicalKind Kind = CATPropSchema_MechanicalKind::Unknown;
    double Value = 0.0;
};

enum class CATPropSchema_ProductSource : std::int32_t { Unknown = 0, Made = 1, Bought = 2 };

class CATPropSchema_Product : public CATPropSchema_Entity
{
public:
    void Accept(CATBase_PropertyEntityVisitor& visitor) const override
    {
        visitor.VisitEnter(*this);
        visitor.VisitLeave(*this);
    }
    CATPropSchema_ProductSource Source = CATPropSchema_ProductSource::Unknown;
    // The five strings start null, so a property that was not set can be told from one set to an
    // empty text. Copies of the entity share them.
    std::shared_ptr<std::string> PartNumber;
    std::shared_ptr<std::string> Revision;
    std::shared_ptr<std::string> Definition;
    std::shared_ptr<std::string> Nomenclature;
    std::shared_ptr<std::string> DescriptionRef;
};

} // namespace ferrox::internal
