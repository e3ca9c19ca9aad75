/*
 * Reads OBJ text line by line into positions, polygon corners and attribute counts, and fans the
 * polygons into triangles. The tag at the start of a line picks its handling; lines with other
 * tags are skipped.
 */
#include "testsupport/ObjText.h"

#include <sstream>

namespace tsntest {

ObjFaces parseObjFaces(const std::string& text) {
    ObjFaces obj;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "v") {
            double x = 0, y = 0, z = 0;
            fields >> x >> y >> z;
            obj.positions.insert(obj.positions.end(), {x, y, z});
        } else if (tag == "vn") {
            ++obj.normals;
        } else if (tag == "vt") {
            ++obj.texCoords;
        } else if (tag == "f") {
            std::vector<std::uint32_t> corners;
            std::string corner;
            // Counted at the face's own line, since negative indices are relative to the vertices
            // read so far.
            const long long vertices = static_cast<long long>(obj.positions.size() / 3);
            while (fields >> corner) {
                // Only the part before the first slash counts: "7/2/3" gives 7, stored as 6. With
                // 4 vertices read, -1 gives 3.
                const long long i = std::stoll(corner.substr(0, corner.find('/')));
                corners.push_back(std::uint32_t(i < 0 ? vertices + i : i - 1));
            }
            obj.faces.push_back(std::move(corners));
        }
    }
    return obj;
}

std::vector<std::uint32_t> fanTriangles(const ObjFaces& obj) {
    std::vector<std::uint32_t> out;
    // A quad (0, 1, 2, 3) gives (0, 1, 2) and (0, 2, 3); a face with fewer than three corners
    // gives nothing.
    for (const auto& face : obj.faces)
        for (std::size_t k = 2; k < face.size(); ++k) out.insert(out.end(), {face[0], face[k - 1], face[k]});
    return out;
}

} // namespace tsntest
