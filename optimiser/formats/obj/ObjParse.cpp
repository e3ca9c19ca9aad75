#include "obj/ObjParse.h"
#include "settings/FileHelpers.h"

#include <fstream>
#include <sstream>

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

bool parseOBJ(std::istream& in, FlaggingMaterialReader& reader, ObjParseResult& result) {
    const bool ok = tinyobj::LoadObj(&result.attrib, &result.shapes, &result.materials, &result.warnings,
                                     &result.errors, &in, &reader, false, false);
    result.given = reader.given;
    result.given.resize(result.materials.size());
    return ok;
}

} // namespace tsnx
