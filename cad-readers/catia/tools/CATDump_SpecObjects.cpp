/*
 * Writes spec objects as ordered JSON, with their attributes, links, literal values and
 * properties. Values arrive as boost::any, so Value tries the known types one after another and
 * List sends each element of a vector back through it, which lets nested lists work to any depth.
 * Links are written as tags and not followed, so objects that refer to each other cannot cause
 * endless recursion. Strings that are not UTF-8 are converted first, since the JSON library
 * rejects them when it serializes.
 */
#include "CATDump_SpecObjects.h"

#include <memory>
#include <string>
#include <vector>

#include "schema/CATModelG_Helper.h"
#include "schema/CATSchema_SpecExternalLink.h"
#include "schema/CATSchema_SpecObjectLink.h"
#include "schema/CATSchema_VisualProperty.h"

namespace ferrox::internal {

namespace {

using nlohmann::ordered_json;

// Reads the sequence length from the lead byte's high bits, then checks that the following bytes
// have the form 10xxxxxx. For 0xC3 0xA9, 0xC3 >> 5 is 6, so the length is 2, and 0xA9 & 0xC0 is
// 0x80, so the pair passes. Empty text passes too.
bool IsUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Zero marks a byte that cannot open a sequence. The size test must come before the loop
        // below, which would otherwise read past the end of a text cut off inside a character.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Text that fails the check is read as Latin-1 as a whole, each byte from 0x80 up becoming two.
// For 0xE9, 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
ordered_json Text(const std::string& text)
{
    if (IsUtf8(text)) {
        return text;
    }
    std::string latin;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            latin.push_back(c);
        } else {
            latin.push_back(static_cast<char>(0xC0 | byte >> 6));
            latin.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return latin;
}

// An absent string becomes null, which keeps it apart from an empty one.
ordered_json Text(const std::optional<std::string>& text)
{
    return text ? Text(*text) : ordered_json(nullptr);
}

// The result has three forms: null for no link, link number and tag for an external link, and the
// target's tag for any other. The external case is tested first, because only the remaining links
// are looked up as objects.
ordered_json Link(const CATSchema_SpecLink* link)
{
    if (link == nullptr) {
        return nullptr;
    }
    if (const auto* external = dynamic_cast<const CATSchema_SpecExternalLink*>(link)) {
        return {{"link", external->linkNumber},
                {"tag", external->localNumber},
                {"resolved", external->symbolProperty != nullptr}};
    }
    const CATSchema_SpecObject* object = CATModelG_Helper::GetSpecObjectFromLink(link);
    // A link whose target is not found gives an object holding null, so it differs from a missing
    // link.
    return {{"object", object != nullptr ? ordered_json(object->tag) : ordered_json(nullptr)}};
}

// Null links keep their place as null, so positions in the output match the list.
ordered_json Links(const CATSchema_SpecLinkList& links)
{
    ordered_json list = ordered_json::array();
    for (const auto& link : links) {
        list.push_back(Link(link.get()));
    }
    return list;
}

// Declared ahead because Value and List call each other.
template <class T>
ordered_json List(const std::vector<T>& values);

// The pointer form of any_cast returns null unless the stored type matches exactly, and it does
// not throw. No conversion takes place, so an int never matches the double branch and each stored
// type needs a branch of its own.
ordered_json Value(const boost::any& value)
{
    if (value.empty()) {
        return nullptr;
    }
    if (const auto* v = boost::any_cast<double>(&value)) {
        return *v;
    }
    if (const auto* v = boost::any_cast<int>(&value)) {
        return *v;
    }
    if (const auto* v = boost::any_cast<unsigned char>(&value)) {
        // Written as a number, not as a character.
        return *v;
    }
    if (const auto* v = boost::any_cast<bool>(&value)) {
        return *v;
    }
    if (const auto* v = boost::any_cast<std::shared_ptr<std::string>>(&value)) {
        return *v ? Text(**v) : ordered_json(nullptr);
    }
    if (const auto* v = boost::any_cast<std::shared_ptr<CATSchema_SpecExternalLink>>(&value)) {
        return Link(v->get());
    }
    if (const auto* v = boost::any_cast<CATSchema_VisualProperty>(&value)) {
        ordered_json color = nullptr;
        if (v->color) {
            color = {v->color->red, v->color->green, v->color->blue};
        }
        return {{"color", color}, {"packed", v->packed}};
    }
    if (const auto* v = boost::any_cast<std::vector<double>>(&value)) {
        return List(*v);
    }
    if (const auto* v = boost::any_cast<std::vector<int>>(&value)) {
        return List(*v);
    }
    if (const auto* v = boost::any_cast<std::vector<unsigned char>>(&value)) {
        return List(*v);
    }
    if (const auto* v = boost::any_cast<std::vector<std::shared_ptr<std::string>>>(&value)) {
        return List(*v);
    }
    if (const auto* v = boost::any_cast<std::vector<std::shared_ptr<CATSchema_SpecExternalLink>>>(&value)) {
        return List(*v);
    }
    if (const auto* v = boost::any_cast<std::vector<boost::any>>(&value)) {
        return List(*v);
    }
    // A type without a branch leaves its name in the output instead of vanishing. The name's form
    // depends on the compiler.
    return {{"unknownType", value.type().name()}};
}

template <class T>
ordered_json List(const std::vector<T>& values)
{
    ordered_json list = ordered_json::array();
    for (const auto& value : values) {
        // Elements that already are boost::any go straight to Value; others are wrapped first, so
        // the same chain of casts serves both.
        if constexpr (std::is_same_v<T, boost::any>) {
            list.push_back(Value(value));
        } else {
            list.push_back(Value(boost::any(value)));
        }
    }
    return list;
}

ordered_json Attribute(const CATSchema_SpecAttributeBase& attribute)
{
    ordered_json out = {{"name", Text(attribute.name)}, {"number", attribute.number}};
    if (const auto* early = dynamic_cast<const CATSchema_SpecAttributeEarly*>(&attribute)) {
        out["integers"] = early->values.integers;
        out["doubles"] = early->values.doubles;
        out["strings"] = List(early->values.strings);
        out["moreIntegers"] = early->values.moreIntegers;
        out["links"] = Links(early->links);
        out["links2"] = Links(early->links2);
        return out;
    }
    // The cast is unchecked: it relies on every attribute that is not early deriving from
    // CATSchema_SpecAttribute. A new attribute family needs its own branch above.
    const auto& plain = static_cast<const CATSchema_SpecAttribute&>(attribute);
    out["typeCode"] = {plain.typeCode.flags, plain.typeCode.type, plain.typeCode.extra};
    const auto* valued = dynamic_cast<const CATSchema_SpecAttributeWithValue*>(&attribute);
    // Null stands both for an attribute type that carries no value and for one whose value is
    // empty.
    out["value"] = valued != nullptr ? Value(valued->value) : ordered_json(nullptr);
    out["links"] = Links(plain.links);
    return out;
}

} // namespace

nlohmann::ordered_json CATDump_SpecObjects(const CATSchema_SpecObjectList& objects)
{
    ordered_json list = ordered_json::array();
    for (const auto& object : objects) {
        const auto* literal = dynamic_cast<const CATSchema_SpecLiteral*>(object.get());
        const bool early = dynamic_cast<const CATSchema_SpecEarly*>(object.get()) != nullptr;
        ordered_json out;
        // Literal wins if an object should match both casts.
        out["kind"] = literal != nullptr ? "literal" : early ? "early" : "plain";
        out["tag"] = object->tag;
        out["secondaryTag"] = object->secondaryTag;
        out["typeName"] = Text(object->typeName);
        out["name"] = Text(object->name);
        out["ownerLink"] = Link(object->ownerLink.get());
        ordered_json attributes = ordered_json::array();
        for (const auto& attribute : object->attributes) {
            attributes.push_back(Attribute(*attribute));
        }
        out["attributes"] = attributes;
        if (literal != nullptr) {
            out["literalName"] = Text(literal->literalName);
            out["literalValue"] = Value(literal->value);
        }
        // Both entries are written even when null, so the position tells which relation is meant.
        out["relations"] = {Link(object->relation1.get()), Link(object->relation2.get())};
        ordered_json properties = ordered_json::array();
        for (const auto& [name, value] : object->properties) {
            properties.push_back({{"name", Text(name)}, {"value", Value(value)}});
        }
        out["properties"] = properties;
        list.push_back(out);
    }
    return list;
}

// Gives other dumps the same string conversion as this one.
ordered_json CATDump_Text(const std::string& text)
{
    return Text(text);
}

} // namespace ferrox::internal
