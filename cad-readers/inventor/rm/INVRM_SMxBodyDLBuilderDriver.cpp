/*
 * Decodes a display list builder as two fixed-size blocks around a level-of-detail set of variable
 * length, which is why the length is checked in two places.
 */
#include "INVRM_SMxBodyDLBuilderDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_SMxBodyDLLODSetDriver.h"

namespace ferrox::internal {

void INVRM_SMxBodyDLBuilderDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_SMxBodyDLBuilder& builder = Entity(entity);
  // Covers everything before the set: 4 + 2 + 5 * 4 = 26 bytes.
  INVRM_ByteReader::Require(view, 26);
  builder.Id = INVRM_ByteReader::ReadU32(view);
  builder.Value = INVRM_ByteReader::ReadU16(view);
  for (auto& word : builder.Words) {
    word = INVRM_ByteReader::ReadU32(view);
  }
  builder.LODSet = new INVSchema_SMxBodyDLLODSet();
  INVRM_SMxBodyDLLODSetDriver().Paste(view, builder.LODSet, context);
  // Two doubles of 8 bytes each follow the set.
  INVRM_ByteReader::Require(view, 16);
  for (auto& real : builder.Reals) {
    real = INVRM_ByteReader::ReadDouble(view);
  }
}

}  // namespace ferrox::internal
