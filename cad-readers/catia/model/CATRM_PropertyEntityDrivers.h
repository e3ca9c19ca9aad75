#pragma once

#include <string>

#include <boost/any.hpp>
#include <boost/intrusive_ptr.hpp>

#include "schema/CATPropSchema_Entities.h"
#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

class CATBase_Model;
class CATRM_ModelPropertyStorage;

struct CATRM_PropertyParserContext
{
    CATBase_Model& model;
    CATRM_ModelPropertyStorage& storage;
};

// "a real", "an integer", "a boolean", "a text", "no" (an empty value) or
// "a non-numeric": how the drivers name a value's type in their errors.
std::string CATRM_PropertyValueKind(const boost::any& value);

// Fill one property entity from a specification object. A value of another
// type than the property takes leaves its field as created, with the warning
// "CATIA V5: attribute '<name>' of <type name> (tag <t>) holds <kind>;
// ignored" (a literal's value is named by the literal's type name).
class CATRM_PropertyBaseDriver
{
public:
    virtual ~CATRM_PropertyBaseDriver() = default;
    virtual void Paste(const CATSchema_SpecObject& object, CATPropSchema_Entity& entity,
                       CATRM_PropertyParserContext& context) const = 0;
};

template <class T>
class CATRM_PropertyEntityDriver;

template <>
class CATRM_PropertyEntityDriver<CATPropSchema_Custom> : public CATRM_PropertyBaseDriver
{
public:
    void Paste(const CATSchema_SpecObject& object, CATPropSchema_Entity& entity,
               CATRM_PropertyParserContext& context) const override;
    boost::intrusive_ptr<CATPropSchema_Custom> CreateEntity() const { return new CATPropSchema_Custom(); }
};

template <>
class CATRM_PropertyEntityDriver<CATPropSchema_Mechanical> : public CATRM_PropertyBaseDriver
{
public:
    void Paste(const CATSchema_SpecObject& object, CATPropSchema_Entity& entity,
               CATRM_PropertyParserContext& context) const override;
    boost::intrusive_ptr<CATPropSchema_Mechanical> CreateEntity() const { return new CATPropSchema_Mechanical(); }
};

template <>
class CATRM_PropertyEntityDriver<CATPropSchema_Product> : public CATRM_PropertyBaseDriver
{
public:
    void Paste(const CATSchema_SpecObject& object, CATPropSchema_Entity& entity,
               CATRM_PropertyParserContext& context) const override;
    boost::intrusive_ptr<CATPropSchema_Product> CreateEntity() const { return new CATPropSchema_Product(); }
};

} // namespace ferrox::internal
