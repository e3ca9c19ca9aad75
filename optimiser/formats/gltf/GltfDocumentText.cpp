// The glTF document as JSON text. The writer produces the text picojson
// writes for the same values (compact, or indented by two spaces per level),
// so that the compact accessor and bufferView entries can be written one at
// a time in their places without ever holding them all as JSON objects.
#include "gltf/GltfDocument.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace tsnx {
namespace {

constexpr int kCompact = -1;

class DocumentText {
public:
    explicit DocumentText(std::string& out) : out_(out) {}

    void newline(int indent) {
        out_.push_back('\n');
        out_.append(std::size_t(indent) * 2, ' ');
    }

    void key(const std::string& name, int indent) {
        picojson::serialize_str(name, std::back_inserter(out_));
        out_.push_back(':');
        if (indent != kCompact) out_.push_back(' ');
    }

    // A value nested at the given level (kCompact for compact text).
    void value(const picojson::value& v, int indent) {
        if (v.is<picojson::array>()) {
            const picojson::array& items = v.get<picojson::array>();
            array(items.size(), indent, [&](std::size_t i, int inner) { value(items[i], inner); });
        } else if (v.is<picojson::object>()) {
            const picojson::object& members = v.get<picojson::object>();
            out_.push_back('{');
            const int inner = indent == kCompact ? kCompact : indent + 1;
            bool first = true;
            for (const auto& [name, member] : members) {
                if (!first) out_.push_back(',');
                first = false;
                if (inner != kCompact) newline(inner);
                key(name, inner);
                value(member, inner);
            }
            if (inner != kCompact && !members.empty()) newline(indent);
            out_.push_back('}');
        } else {
            v.serialize(std::back_inserter(out_), false);
        }
    }

    // An array of count items, each written by item(index, level).
    template <typename Item>
    void array(std::size_t count, int indent, Item&& item) {
        out_.push_back('[');
        const int inner = indent == kCompact ? kCompact : indent + 1;
        for (std::size_t i = 0; i < count; ++i) {
            if (i) out_.push_back(',');
            if (inner != kCompact) newline(inner);
            item(i, inner);
        }
        if (inner != kCompact && count) newline(indent);
        out_.push_back(']');
    }

private:
    std::string& out_;
};

} // namespace

std::string serializeGltfDocument(const GltfExportState& state, bool pretty) {
    // The members in key order, the compact arrays among them.
    std::vector<std::string_view> keys;
    for (const auto& member : state.document) {
        if (member.first != "accessors" && member.first != "bufferViews") keys.push_back(member.first);
    }
    if (!state.accessors.empty()) keys.push_back("accessors");
    if (!state.bufferViews.empty()) keys.push_back("bufferViews");
    std::sort(keys.begin(), keys.end());

    std::string out;
    DocumentText text(out);
    const int top = pretty ? 0 : kCompact;
    const int inner = pretty ? 1 : kCompact;
    out.push_back('{');
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k) out.push_back(',');
        if (pretty) text.newline(inner);
        const std::string name(keys[k]);
        text.key(name, inner);
        if (name == "accessors") {
            text.array(state.accessors.size(), inner,
                       [&](std::size_t i, int level) { text.value(accessorJson(state, i), level); });
        } else if (name == "bufferViews") {
            text.array(state.bufferViews.size(), inner,
                       [&](std::size_t i, int level) { text.value(bufferViewJson(state, i), level); });
        } else {
            text.value(state.document.at(name), inner);
        }
    }
    if (pretty && !keys.empty()) text.newline(top);
    out.push_back('}');
    if (pretty) out.push_back('\n');
    return out;
}

} // namespace tsnx
