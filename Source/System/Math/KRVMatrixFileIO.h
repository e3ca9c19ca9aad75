#pragma once

// Dense matrices as plain text: one row per line, values separated by tabs
// on writing and by any white space on reading. Numbers are read into
// single precision. Problems are reported as a line on standard output and
// a false result. Paths are plain file-system paths.

#include <cstdint>
#include <string>
#include <vector>

#include "Math/KRVDynamicMatrix.h"
#include "Base/KRVExport.h"

namespace MatrixFileIO {

/// The shape comes from the file: rows are lines ended by a line feed
/// directly behind a number; all rows must have the length of the first.
KW_EXPORT bool readMatrixFile(const std::string& path, DynamicMatrix& matrix);
/// The first rows x cols numbers fill the matrix row by row; true when the
/// file could be opened.
KW_EXPORT bool readMatrixFile(const std::string& path, DynamicMatrix& matrix, uint32_t rows, uint32_t cols);
/// count matrices of rows x cols stored one after the other.
KW_EXPORT bool readVectorMatrixFile(const std::string& path, std::vector<DynamicMatrix>& matrices, uint32_t count,
                                    uint32_t rows, uint32_t cols);
/// Numbers as "%f". A file that cannot be created is reported on standard output.
KW_EXPORT void writeMatrixFile(const std::string& path, const DynamicMatrix& matrix);
/// Numbers as "%.24e".
KW_EXPORT void writeMatrixFileScientific(const std::string& path, const DynamicMatrix& matrix);

}  // namespace MatrixFileIO
