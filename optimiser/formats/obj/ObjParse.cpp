#include "obj/ObjParse.h"
#include "settings/FileHelpers.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <streambuf>

namespace tsnx {

void FlaggingMaterialReader::parse(const std::string& text, std::vector<tinyobj::material_t>* materials,
                                   std::map<std::string, int>* matMap, std::string* warn, std::string* err) {
    std::istringstream stream(text);
    std::string mtlWarnings;
    tinyobj::LoadMtl(matMap, materials, &stream, &mtlWarnings, err);
    if (warn) *warn += mtlWarnings;
    scanMtlGivenFlags(text, given);
    // Both lists grow together; a mismatch would pair flags with the wrong
    // material, so the shorter one is padded.
    given.resize(materials->size());
}

bool MtlFileReader::operator()(const std::string& matId, std::vector<tinyobj::material_t>* materials,
                               std::map<std::string, int>* matMap, std::string* warn, std::string* err) {
    const std::string path = directory_ + matId;
    // Read only from a regular file: a FIFO or device would block or never end.
    tsnio::utils::FileBuffer file;
    if (!file.readFile(path)) {
        if (warn) *warn += "Material file [ " + matId + " ] not found in a path : " + directory_ + "\n";
        return false;
    }
    parse(std::string(reinterpret_cast<const char*>(file.data.get()), file.size), materials, matMap, warn, err);
    return true;
}

bool MtlTextReader::operator()(const std::string&, std::vector<tinyobj::material_t>* materials,
                               std::map<std::string, int>* matMap, std::string* warn, std::string* err) {
    parse(text_, materials, matMap, warn, err);
    return true;
}

namespace {

// The OBJ text as the parser should read it: every "vw" line (skin weights,
// which the import does not use) becomes a comment. The parser converts a
// weight line's joint number to int without a range check, so a joint such
// as 1e10 would overflow the conversion, and a negative one fails the whole
// file. Lines are classified as the parser does: "vw" after blanks (space,
// tab), then a blank; a line ends at '\n' or '\r'.
class SkinWeightLineFilter : public std::streambuf {
public:
    explicit SkinWeightLineFilter(std::streambuf* source) : source_(source) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // The last two characters of a round wait for the next one, so that
        // every "vw" judged has the character after it at hand.
        char* const text = buffer_.get();
        std::memmove(text, text + judged_, pending_);
        std::size_t size = pending_;
        if (!sourceDone_) {
            const std::streamsize wanted = std::streamsize(kBufferSize - size);
            const std::streamsize got = std::max<std::streamsize>(source_->sgetn(text + size, wanted), 0);
            sourceDone_ = got < wanted;
            size += std::size_t(got);
        }
        if (size == 0) return traits_type::eof();
        // Not done, the source filled the buffer: at least one character is
        // judged.
        const std::size_t end = sourceDone_ ? size : size - 2;
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        // Whether only blanks stand between a line end (or the start of the
        // text) and position p.
        const auto startsLine = [&](std::size_t p) {
            while (p > 0 && blank(text[p - 1])) --p;
            return p == 0 ? startsLine_ : text[p - 1] == '\n' || text[p - 1] == '\r';
        };
        // Weight lines are rare, and so is a "w" in the rest of an OBJ text:
        // the scan looks for "w" and judges only there. A "w" first in the
        // buffer follows a "v" that the last round judged.
        for (std::size_t from = 1; from < size;) {
            const void* found = std::memchr(text + from, 'w', size - from);
            if (!found) break;
            const std::size_t p = std::size_t(static_cast<const char*>(found) - text) - 1;
            if (p >= end) break;
            if (text[p] == 'v' && p + 2 < size && blank(text[p + 2]) && startsLine(p)) text[p] = '#';
            from = p + 2;
        }
        startsLine_ = startsLine(end);
        judged_ = end;
        pending_ = size - end;
        setg(text, text, text + end);
        return traits_type::to_int_type(text[0]);
    }

private:
    static constexpr std::size_t kBufferSize = std::size_t(1) << 16;
    std::streambuf* source_;
    // On the heap: the filter lives on its caller's stack.
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kBufferSize);
    std::size_t judged_ = 0, pending_ = 0;
    // Whether the buffer's first character begins a line, after blanks.
    bool startsLine_ = true;
    bool sourceDone_ = false;
};

} // namespace

bool parseOBJ(std::istream& in, FlaggingMaterialReader& reader, ObjParseResult& result) {
    SkinWeightLineFilter filter(in.rdbuf());
    std::istream filtered(&filter);
    const bool ok = tinyobj::LoadObj(&result.attrib, &result.shapes, &result.materials, &result.warnings,
                                     &result.errors, &filtered, &reader, false, false);
    result.given = reader.given;
    result.given.resize(result.materials.size());
    return ok;
}

} // namespace tsnx
