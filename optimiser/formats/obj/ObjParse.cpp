#include "obj/ObjParse.h"
#include "settings/FileHelpers.h"

#include <algorithm>
#include <cstring>
#include <fstream>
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
        // What the last round could not judge yet (a "v" at a line start
        // without the two characters after it) comes first.
        std::memmove(buffer_, buffer_ + judged_, pending_);
        std::size_t size = pending_;
        if (!sourceDone_) {
            const std::streamsize wanted = std::streamsize(sizeof buffer_ - size);
            const std::streamsize got = std::max<std::streamsize>(source_->sgetn(buffer_ + size, wanted), 0);
            sourceDone_ = got < wanted;
            size += std::size_t(got);
        }
        if (size == 0) return traits_type::eof();
        std::size_t i = 0;
        for (; i < size; ++i) {
            const char c = buffer_[i];
            if (c == '\n' || c == '\r') {
                lineStart_ = true;
                continue;
            }
            if (!lineStart_ || c == ' ' || c == '\t') continue;
            if (c == 'v') {
                if (i + 2 >= size && !sourceDone_) break;
                if (i + 2 < size && buffer_[i + 1] == 'w' && (buffer_[i + 2] == ' ' || buffer_[i + 2] == '\t'))
                    buffer_[i] = '#';
            }
            lineStart_ = false;
        }
        // A round judges at least one character: an undecided "v" stops it
        // only while more than two characters could still follow, and a read
        // that comes back short ends the source.
        judged_ = i;
        pending_ = size - i;
        setg(buffer_, buffer_, buffer_ + judged_);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    std::streambuf* source_;
    char buffer_[1 << 16];
    std::size_t judged_ = 0, pending_ = 0;
    bool lineStart_ = true, sourceDone_ = false;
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
