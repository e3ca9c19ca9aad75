#pragma once

#include <string_view>

#include "kit/Base/Base_UTF16String.h"
#include "model/CATBase_Models.h"
#include "schema/CATModelG_Helper.h"

namespace ferrox::internal {

class CATModelG_Assembly;

namespace CATModelG_Helper {

// The file a product's stored reference means: the path of an existing
// regular file (links followed), or the empty text. Tried in order:
// - the stored path (a PDM reference reduced to its file path first),
//   turned into a native path: as it stands when absolute, joined to the
//   product's folder when relative (never the working folder, where a file
//   of the same name would replace the part);
// - beside the referring product: the stored path taken relative to the
//   folder the product was saved in (lexically: the two paths name another
//   machine's files), joined to the product's folder now;
// - where the two lie under different roots (a server share and a mapped
//   drive), the stored path tied to the saved folder on their longest run
//   of common folder names (ASCII case ignored), joined likewise;
// - the product's folder joined with the stored file name;
// - a regular file in the product's folder whose name equals the stored
//   one ignoring ASCII case (stored names come from a case-insensitive file
//   system).
// Anything but a regular file (a folder, a FIFO, a device) counts as not
// found: opening it would block or never end.
Base_UTF16String FindExternalRefPath(const CATSchema_SymbolPropertyFilePath& record, const CATModelG_Assembly& assembly);
// The same for a reference held by the product model (null: no product, so
// only an absolute stored path counts).
Base_UTF16String FindExternalRefPath(const CATSchema_SymbolPropertyFilePath& record, const CATBase_Model* productModel);

// The file path within a PDM system's reference: the last field, fields
// separated by any of | ; < > " ' =, that ends with ".CATPart",
// ".CATProduct", ".cgr" or ".CATMaterial" (ASCII case ignored) and has
// something before that extension; the whole text when no field does. A
// single pass without backtracking: stored references are outside input.
std::string_view ExtractPDMFilePath(std::string_view reference);

} // namespace CATModelG_Helper

} // namespace ferrox::internal
