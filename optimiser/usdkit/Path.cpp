/*
 * Edits and queries scene paths held as plain text in text_, where '/' separates prims, '.' starts
 * a property and '{set=selection}' marks a variant. Name and parent lookups find the last '/' or
 * '}' and work from there, and each edit builds a new path, leaving the object it is called on
 * unchanged. No edit checks the names it is given, so callers pass well-formed ones.
 */
#include "usdkit/Value.h"

namespace usdkit {

const SdfPath& SdfPath::AbsoluteRootPath() {
    static const SdfPath root("/");
    return root;
}

// Searching for the dot only after the last '/' or '}' keeps a dot inside a variant selection from
// counting, so '/A{v=1.5}B' is a prim path.
bool SdfPath::IsPropertyPath() const {
    std::size_t slash = text_.find_last_of("/}");
    std::size_t dot = text_.find('.', slash == std::string::npos ? 0 : slash);
    return dot != std::string::npos;
}

std::string SdfPath::GetName() const {
    if (text_.empty() || text_ == "/") return "";
    std::size_t cut = text_.find_last_of("/}");
    std::string last = cut == std::string::npos ? text_ : text_.substr(cut + 1);
    std::size_t dot = last.find('.');
    if (dot != std::string::npos) return last.substr(dot + 1);
    return last;
}

SdfPath SdfPath::GetParentPath() const {
    if (text_.empty() || text_ == "/") return SdfPath();
    if (IsPropertyPath()) return GetPrimPath();
    std::size_t cut = text_.find_last_of("/}");
    if (cut == std::string::npos) return SdfPath();
    // A child of a variant hangs directly on the brace, so the selection stays in the parent:
    // '/A{v=x}B' gives '/A{v=x}'.
    if (text_[cut] == '}') return SdfPath(text_.substr(0, cut + 1));
    if (cut == 0) return AbsoluteRootPath();
    return SdfPath(text_.substr(0, cut));
}

SdfPath SdfPath::GetPrimPath() const {
    std::size_t cut = text_.find_last_of("/}");
    std::size_t dot = text_.find('.', cut == std::string::npos ? 0 : cut);
    if (dot == std::string::npos) return *this;
    return SdfPath(text_.substr(0, dot));
}

SdfPath SdfPath::AppendChild(const std::string& name) const {
    if (text_ == "/") return SdfPath("/" + name);
    if (!text_.empty() && text_.back() == '}') return SdfPath(text_ + name);
    return SdfPath(text_ + "/" + name);
}

SdfPath SdfPath::AppendProperty(const std::string& name) const { return SdfPath(text_ + "." + name); }

SdfPath SdfPath::AppendVariantSelection(const std::string& set, const std::string& selection) const {
    return SdfPath(text_ + "{" + set + "=" + selection + "}");
}

bool SdfPath::HasPrefix(const SdfPath& prefix) const {
    if (prefix.text_ == "/") return !text_.empty() && text_[0] == '/';
    if (text_.compare(0, prefix.text_.size(), prefix.text_) != 0) return false;
    if (text_.size() == prefix.text_.size()) return true;
    // The next character must end a path element, otherwise '/World2' would count as lying under
    // '/World'.
    char next = text_[prefix.text_.size()];
    return next == '/' || next == '.' || next == '{';
}

SdfPath SdfPath::ReplacePrefix(const SdfPath& prefix, const SdfPath& replacement) const {
    if (!HasPrefix(prefix)) return *this;
    // For the root, rest loses its leading '/', which is put back below; for another prefix it
    // keeps its separator, so '/A/B' with '/A' replaced by '/X' is '/X' plus '/B'.
    std::string rest = text_.substr(prefix.text_ == "/" ? 1 : prefix.text_.size());
    if (prefix.text_ == "/") return replacement.text_ == "/" ? SdfPath("/" + rest) : SdfPath(replacement.text_ + (rest.empty() ? "" : "/" + rest));
    if (replacement.text_ == "/" && !rest.empty() && rest[0] == '/') return SdfPath(rest);
    return SdfPath(replacement.text_ + rest);
}

SdfPath SdfPath::MakeAbsolutePath(const SdfPath& anchor) const {
    if (text_.empty() || text_[0] == '/') return *this;
    SdfPath base = anchor;
    std::string rest = text_;
    // Each leading '..' climbs one level: '../C.x' at '/A/B' becomes '/A/C.x'. Climbing past the
    // root yields the empty path.
    while (rest.compare(0, 2, "..") == 0) {
        base = base.GetParentPath();
        if (base.IsEmpty()) return SdfPath();
        rest = rest.size() > 2 && rest[2] == '/' ? rest.substr(3) : rest.substr(2);
    }
    if (rest.compare(0, 2, "./") == 0) rest = rest.substr(2);
    if (rest.empty()) return base;
    if (rest[0] == '.') return SdfPath(base.text_ + rest);
    return base.AppendChild(rest);
}

bool SdfPath::IsValidIdentifier(const std::string& name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (i > 0 && c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

} // namespace usdkit
