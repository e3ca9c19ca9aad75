#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "cgr/CATCGRSchema_Entity.h"

// The record tree of a tessellation root as JSON: each entity's class and
// its visited children, at most 100,000 entities (then "truncated").
nlohmann::ordered_json CATDump_RecordTree(const ferrox::internal::CATCGRSchema_Entity& root);

// The meshes of a tessellation root as the model conversion makes them: the
// appearance groups in the order first met with their triangle counts, and
// the triangles of every mesh written to `stlPath` as binary STL.
nlohmann::ordered_json CATDump_Meshes(const ferrox::internal::CATCGRSchema_Entity& root, const std::string& stlPath);
