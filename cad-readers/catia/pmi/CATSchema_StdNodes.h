#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include <boost/any.hpp>

namespace ferrox::internal {

class CATRM_StdNodeVisitor;

// The nodes of a standards container. Names and string values are views into
// the container's bytes, which outlive the nodes. A value is empty or holds
// one of std::uint32_t, std::int32_t, float, double or std::string_view.
class CATSchema_StdBaseNode
{
public:
    explicit CATSchema_StdBaseNode(std::string_view nodeName = {}) : name(nodeName) {}
    virtual ~CATSchema_StdBaseNode() = default;
    virtual void Accept(CATRM_StdNodeVisitor& visitor) const;

    std::string_view name;
    std::vector<std::unique_ptr<CATSchema_StdBaseNode>> children;

protected:
    void AcceptBase(CATRM_StdNodeVisitor& visitor) const;
};

class CATSchema_StdEnumDefNode : public CATSchema_StdBaseNode
{
public:
    using CATSchema_StdBaseNode::CATSchema_StdBaseNode;
    void Accept(CATRM_StdNodeVisitor& visitor) const override;

    // Enumerator k (from 1) is values[k - 1].
    std::vector<std::string_view> values;
};

// A type's fields, each a value node.
class CATSchema_StdTypeDefNode : public CATSchema_StdBaseNode
{
public:
    using CATSchema_StdBaseNode::CATSchema_StdBaseNode;
    void Accept(CATRM_StdNodeVisitor& visitor) const override;
};

// An instance of a type: its fields, each a value node.
class CATSchema_StdTypeValNode : public CATSchema_StdBaseNode
{
public:
    using CATSchema_StdBaseNode::CATSchema_StdBaseNode;
    void Accept(CATRM_StdNodeVisitor& visitor) const override;
};

// A named value list; a complex value has its elements as children.
class CATSchema_StdValueNode : public CATSchema_StdBaseNode
{
public:
    using CATSchema_StdBaseNode::CATSchema_StdBaseNode;
    CATSchema_StdValueNode(std::string_view nodeName, boost::any value) : CATSchema_StdBaseNode(nodeName)
    {
        values.push_back(std::move(value));
    }
    void Accept(CATRM_StdNodeVisitor& visitor) const override;

    std::vector<boost::any> values;
};

// Enter decides whether the node's children are visited; leave always comes.
class CATRM_StdNodeVisitor
{
public:
    virtual ~CATRM_StdNodeVisitor() = default;
    virtual bool VisitEnter(const CATSchema_StdBaseNode&) { return true; }
    virtual void VisitLeave(const CATSchema_StdBaseNode&) {}
    virtual bool VisitEnter(const CATSchema_StdValueNode&) { return true; }
    virtual void VisitLeave(const CATSchema_StdValueNode&) {}
    virtual bool VisitEnter(const CATSchema_StdEnumDefNode&) { return true; }
    virtual void VisitLeave(const CATSchema_StdEnumDefNode&) {}
    virtual bool VisitEnter(const CATSchema_StdTypeDefNode&) { return true; }
    virtual void VisitLeave(const CATSchema_StdTypeDefNode&) {}
    virtual bool VisitEnter(const CATSchema_StdTypeValNode&) { return true; }
    virtual void VisitLeave(const CATSchema_StdTypeValNode&) {}
};

} // namespace ferrox::internal
