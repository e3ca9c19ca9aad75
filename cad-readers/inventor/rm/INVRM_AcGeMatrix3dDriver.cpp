/*
 * Decodes a 4x4 matrix from two 16-bit masks and the doubles they leave to be read, gathering all
 * 16 values before the entity's matrix is touched.
 */
#include "INVRM_AcGeMatrix3dDriver.h"

#include <cmath>

#include "INVRM_ByteReader.h"

namespace ferrox::internal {

void INVRM_AcGeMatrix3dDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                     INVRM_EntityDriverContext&) const {
  std::uint16_t first = INVRM_ByteReader::ReadU16(view);
  std::uint16_t second = INVRM_ByteReader::ReadU16(view);
  if (first == 0x0203 && second == 0) {
    first = INVRM_ByteReader::ReadU16(view);
    second = INVRM_ByteReader::ReadU16(view);
  }
  double values[16];
  for (int k = 0; k < 16; ++k) {
    // Bit k stands for row k / 4, column k % 4. An identity has masks 0x8421 and 0x7BDE, so no
    // double follows.
    const bool one = (first >> k) & 1;
    if ((second >> k) & 1) {
      values[k] = one ? -1.0 : 0.0;
    } else if (one) {
      values[k] = 1.0;
    } else {
      const double stored = INVRM_ByteReader::ReadDouble(view);
      values[k] = std::fabs(stored) < 1e-6 ? 0.0 : stored;
    }
  }
  Base_Array2D<double>& matrix = Entity(entity).Matrix;
  matrix.Resize(4, 4);
  for (int k = 0; k < 16; ++k) {
    matrix(k / 4, k % 4) = values[k];
  }
}

}  // namespace ferrox::internal
