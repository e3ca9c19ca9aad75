#include "obj/MtlGivenFlags.h"

#include <cstring>

namespace tsnx {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The keyword at the start of token, followed by a blank or tab.
bool startsWithKeyword(const char* token, std::size_t length, const char* keyword) {
    const std::size_t n = std::strlen(keyword);
    return length > n && std::strncmp(token, keyword, n) == 0 && isBlank(token[n]);
}

void scanLine(const std::string& raw, MtlGivenFlags& flags, bool& named, std::vector<MtlGivenFlags>& out) {
    std::string line = raw;
    const std::size_t last = line.find_last_not_of(" \t");
    line.erase(last == std::string::npos ? 0 : last + 1);
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    const char* token = line.c_str() + start;
    const std::size_t length = line.size() - start;
    if (length == 0 || token[0] == '#') return;
    if (startsWithKeyword(token, length, "newmtl")) {
        // The parser keeps the material before only when it had a name.
        if (named) out.push_back(flags);
        flags = MtlGivenFlags();
        // The name is the text after "newmtl " up to a zero byte, if any.
        named = length > 7 && token[7] != '\0';
        return;
    }
    struct Key {
        const char* word;
        bool MtlGivenFlags::*flag;
    };
    static const Key keys[] = {
        {"Ka", &MtlGivenFlags::Ka},   {"Kd", &MtlGivenFlags::Kd},       {"Ks", &MtlGivenFlags::Ks},
        {"Kt", &MtlGivenFlags::Kt},   {"Tf", &MtlGivenFlags::Kt},       {"Ni", &MtlGivenFlags::Ni},
        {"Ke", &MtlGivenFlags::Ke},   {"Ns", &MtlGivenFlags::Ns},       {"illum", &MtlGivenFlags::illum},
        {"d", &MtlGivenFlags::d},     {"Tr", &MtlGivenFlags::Tr},       {"Pr", &MtlGivenFlags::Pr},
        {"Pm", &MtlGivenFlags::Pm},   {"Ps", &MtlGivenFlags::Ps},       {"Pc", &MtlGivenFlags::Pc},
        {"Pcr", &MtlGivenFlags::Pcr}, {"aniso", &MtlGivenFlags::aniso}, {"anisor", &MtlGivenFlags::anisor},
    };
    for (const Key& key : keys) {
        if (startsWithKeyword(token, length, key.word)) {
            flags.*key.flag = true;
            return;
        }
    }
}

} // namespace

void scanMtlGivenFlags(const std::string& text, std::vector<MtlGivenFlags>& out) {
    MtlGivenFlags flags;
    bool named = false;
    // Lines end at "\n", "\r\n" or a lone "\r", as the parser reads them.
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = begin;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        scanLine(text.substr(begin, end - begin), flags, named, out);
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        begin = end + 1;
    }
    // The parser always keeps its last material.
    out.push_back(flags);
}

} // namespace tsnx
