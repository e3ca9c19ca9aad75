#include "pmi/CATRM_StdContainerReader.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string_view>

#include <boost/property_tree/ptree.hpp>

#include "model/CATRM_PMIStorage.h"
#include "pmi/CATRM_StdNodesParser.h"

namespace ferrox::internal {

namespace {

using Tree = boost::property_tree::ptree;

// Turns value nodes into one property tree: a node's name, blanks turned into
// underscores, is a path of "."-separated keys under the tree node the
// enclosing value node made; each key takes the first child of that key or
// appends one. A type-value element always appends its last key.
class CATRM_StdPtreeBuilder : public CATRM_StdNodeVisitor
{
public:
    CATRM_StdPtreeBuilder() { myStack.push_back(&myRoot); }

    Tree& Root() { return myRoot; }

    bool VisitEnter(const CATSchema_StdValueNode& node) override
    {
        Tree& target = Walk(node.name, false);
        target.data() = CATRM_AnyToStringTranslator::Translate(node.values);
        myStack.push_back(&target);
        return true;
    }
    void VisitLeave(const CATSchema_StdValueNode&) override { myStack.pop_back(); }
    bool VisitEnter(const CATSchema_StdTypeValNode& node) override
    {
        myStack.push_back(&Walk(node.name, true));
        return true;
    }
    void VisitLeave(const CATSchema_StdTypeValNode&) override { myStack.pop_back(); }

private:
    Tree& Walk(std::string_view name, bool appendLast)
    {
        std::string path(name);
        for (char& c : path) {
            if (c == ' ') {
                c = '_';
            }
        }
        Tree* node = myStack.back();
        if (path.empty()) {
            return *node;
        }
        std::size_t start = 0;
        while (true) {
            const std::size_t dot = path.find('.', start);
            const std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            const bool last = dot == std::string::npos;
            auto found = node->find(key);
            if ((last && appendLast) || found == node->not_found()) {
                node = &node->push_back(Tree::value_type(key, Tree()))->second;
            } else {
                node = &found->second;
            }
            if (last) {
                return *node;
            }
            start = dot + 1;
        }
    }

    Tree myRoot;
    std::deque<Tree*> myStack;
};

} // namespace

std::string CATRM_AnyToStringTranslator::Translate(const std::vector<boost::any>& values)
{
    std::string text;
    char number[512];
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        const boost::any& value = values[i];
        if (const auto* d = boost::any_cast<double>(&value)) {
            std::snprintf(number, sizeof number, "%f", *d);
            text += number;
        } else if (const auto* f = boost::any_cast<float>(&value)) {
            std::snprintf(number, sizeof number, "%f", static_cast<double>(*f));
            text += number;
        } else if (const auto* s = boost::any_cast<std::int32_t>(&value)) {
            text += std::to_string(*s);
        } else if (const auto* u = boost::any_cast<std::uint32_t>(&value)) {
            text += std::to_string(*u);
        } else if (const auto* v = boost::any_cast<std::string_view>(&value)) {
            text += *v;
        }
    }
    return text;
}

void CATRM_StdContainerReader::Read(std::span<const unsigned char> data, CATRM_PMIStorage& storage)
{
    CATRM_StdNodesParser parser(data);
    parser.Parse();
    CATRM_StdPtreeBuilder builder;
    for (const auto& node : parser.values) {
        node->Accept(builder);
    }
    for (const auto& [key, child] : builder.Root()) {
        if (key.find("drafting") == std::string::npos) {
            continue;
        }
        const std::size_t colon = key.find(':');
        const std::string name = colon == std::string::npos ? key : key.substr(colon + 1);
        storage.standards.try_emplace(name, child);
    }
}

} // namespace ferrox::internal
