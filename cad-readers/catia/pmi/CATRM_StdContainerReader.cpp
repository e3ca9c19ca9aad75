#include "pmi/CATRM_StdContainerReader.h"

#include <algorithm>
#include <charconv>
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
        Tree* node = myStack.back();
        if (name.empty()) {
            return *node;
        }
        std::size_t start = 0;
        while (true) {
            const std::size_t dot = name.find('.', start);
            const bool last = dot == std::string_view::npos;
            const std::string_view fragment = name.substr(start, last ? std::string_view::npos : dot - start);
            myKey.assign(fragment);
            std::replace(myKey.begin(), myKey.end(), ' ', '_');
            auto found = node->find(myKey);
            if ((last && appendLast) || found == node->not_found()) {
                node = &node->push_back(Tree::value_type(myKey, Tree()))->second;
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
    // The key being looked up, kept to spare an allocation per key.
    std::string myKey;
};

// The %f form: fixed notation, six digits after the point (to_chars gives
// exactly printf's digits, without its locale and format parsing).
void AppendFixed(std::string& text, double value, char* buffer, std::size_t size)
{
    const auto result = std::to_chars(buffer, buffer + size, value, std::chars_format::fixed, 6);
    if (result.ec == std::errc()) {
        text.append(buffer, result.ptr);
    } else {
        std::snprintf(buffer, size, "%f", value);
        text += buffer;
    }
}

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
            AppendFixed(text, *d, number, sizeof number);
        } else if (const auto* f = boost::any_cast<float>(&value)) {
            AppendFixed(text, static_cast<double>(*f), number, sizeof number);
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
    // The builder's tree is dropped after this, so the subtrees move out.
    for (auto& [key, child] : builder.Root()) {
        if (key.find("drafting") == std::string::npos) {
            continue;
        }
        const std::size_t colon = key.find(':');
        const std::string name = colon == std::string::npos ? key : key.substr(colon + 1);
        if (const auto [entry, inserted] = storage.standards.try_emplace(name); inserted) {
            entry->second.swap(child);
        }
    }
}

} // namespace ferrox::internal
