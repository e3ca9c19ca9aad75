#pragma once
// The OBJ and MTL parse: tinyobjloader (doubles, polygons kept as written
// for obj/ObjTriangulation.h to split, no vertex-colour fill) with material readers that also record which MTL value
// parameters each material gave.
#include "obj/MtlGivenFlags.h"

#include <tiny_obj_loader.h>

#include <istream>
#include <string>
#include <vector>

namespace tsnx {

// Hands MTL text to the parser and scans it for the given flags, one record
// per parsed material, kept in step with the material list.
class FlaggingMaterialReader : public tinyobj::MaterialReader {
public:
    std::vector<MtlGivenFlags> given;

protected:
    void parse(const std::string& text, std::vector<tinyobj::material_t>* materials,
               std::map<std::string, int>* matMap, std::string* warn, std::string* err);
};

// MTL files named by "mtllib", looked up in one directory (ending in "/" or
// empty).
class MtlFileReader : public FlaggingMaterialReader {
public:
    explicit MtlFileReader(std::string directory) : directory_(std::move(directory)) {}
    bool operator()(const std::string& matId, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* matMap, std::string* warn, std::string* err) override;

private:
    std::string directory_;
};

// One MTL text in memory, whatever "mtllib" names.
class MtlTextReader : public FlaggingMaterialReader {
public:
    explicit MtlTextReader(std::string text) : text_(std::move(text)) {}
    bool operator()(const std::string& matId, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* matMap, std::string* warn, std::string* err) override;

private:
    std::string text_;
};

struct ObjParseResult {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::vector<MtlGivenFlags> given; // one per material
    std::string warnings;
    std::string errors;
};

// False when the parse failed (errors then says why).
bool parseOBJ(std::istream& in, FlaggingMaterialReader& reader, ObjParseResult& result);

} // namespace tsnx
