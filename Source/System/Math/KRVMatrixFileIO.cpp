/*
 * Reads and writes dense matrices as text through C streams that close themselves on every return.
 * The readers scan numbers into one float that outlives a failed scan, so a gap repeats the
 * previous number, or 0 before the first. One reader derives the shape from the line feeds, while
 * the others set the requested shape before they open the file. Both writers share one routine and
 * differ only in the number format.
 */
#include "Math/KRVMatrixFileIO.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace MatrixFileIO {

namespace {

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void report(const std::string& text) { std::cout << text << std::endl; }

void reshape(DynamicMatrix& m, uint32_t rows, uint32_t cols) {
  if (uint32_t(m.rows) != rows || uint32_t(m.cols) != cols) m.resize(int32_t(rows), int32_t(cols));
}

/// Reads rows x cols numbers into m; stops after a complete row at the end
/// of the file. A failed scan keeps the last value read.
void readNumbers(std::FILE* f, DynamicMatrix& m, uint32_t rows, uint32_t cols, float& value) {
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      if (std::fscanf(f, "%f", &value) != 1) {
        // keep the previous value
      }
      m.elements[std::size_t(r) * cols + c] = double(value);
    }
    // The end is tested only between rows. Reading "1 2" plus a line feed into 3 x 2 fills row 0
    // with 1 2, row 1 with 2 2 as the scan meets the end, and leaves row 2 as it was.
    if (std::feof(f)) return;
  }
}

void write(const std::string& path, const DynamicMatrix& m, const char* format) {
  File f(std::fopen(path.c_str(), "w"));
  if (!f) {
    report("MatrixFileIO::writeMatrixFile -> could not open file! -> " + path);
    return;
  }
  for (int32_t r = 0; r < m.rows; ++r) {
    for (int32_t c = 0; c < m.cols; ++c) {
      std::fprintf(f.get(), format, m(r, c));
      // No tab follows the last value, so the line feed stands directly behind a number, which is
      // what readMatrixFile needs to close a row.
      if (c + 1 < m.cols) std::fputc('\t', f.get());
    }
    std::fputc('\n', f.get());
  }
}

}  // namespace

bool readMatrixFile(const std::string& path, DynamicMatrix& matrix) {
  File f(std::fopen(path.c_str(), "r"));
  if (!f) {
    report("MatrixFileIO::readMatrixFile -> file not found! -> " + path);
    return false;
  }
  float value = 0.0f;
  std::vector<double> row;
  std::vector<std::vector<double>> rows;
  for (;;) {
    if (std::fscanf(f.get(), "%f", &value) != 1) {
      // keep the previous value
    }
    // The character behind a number decides its fate: a blank or tab stores it, a line feed also
    // closes the row. Consuming one character per pass also moves the scan past text that is no
    // number, so the loop ends.
    const int c = std::fgetc(f.get());
    if (c == ' ' || c == '\t') {
      row.push_back(double(value));
    } else if (c == '\n') {
      row.push_back(double(value));
      rows.push_back(row);
      row.clear();
    }
    if (std::feof(f.get())) break;
  }
  // Numbers behind the last line feed belong to no closed row and are dropped. Up to this point
  // the matrix is unchanged.
  if (rows.empty()) {
    report("MatrixFileIO::readMatrixFile -> no data in file found!");
    return false;
  }
  reshape(matrix, uint32_t(rows.size()), uint32_t(rows[0].size()));
  const std::size_t cols = rows[0].size();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // On this failure the matrix already has its new shape and holds the rows before the unequal
    // one.
    if (r > 0 && rows[r].size() != cols) {
      report("MatrixFileIO::readMatrixFile -> unequal number of columns!");
      return false;
    }
    for (std::size_t c = 0; c < cols; ++c) matrix.elements[r * cols + c] = rows[r][c];
  }
  return true;
}

bool readMatrixFile(const std::string& path, DynamicMatrix& matrix, uint32_t rows, uint32_t cols) {
  reshape(matrix, rows, cols);
  File f(std::fopen(path.c_str(), "r"));
  if (!f) {
    report("MatrixFileIO::readMatrixFile -> file not found! -> " + path);
    return false;
  }
  float value = 0.0f;
  if (rows != 0 && cols != 0) readNumbers(f.get(), matrix, rows, cols, value);
  return true;
}

bool readVectorMatrixFile(const std::string& path, std::vector<DynamicMatrix>& matrices, uint32_t count,
                          uint32_t rows, uint32_t cols) {
  matrices.resize(count);
  for (DynamicMatrix& m : matrices)
    if (uint32_t(m.rows) != rows || uint32_t(m.cols) != cols) m = DynamicMatrix(int32_t(rows), int32_t(cols));
  File f(std::fopen(path.c_str(), "r"));
  if (!f) {
    report("MatrixFileIO::readVectorMatrixFile -> file not found! -> " + path);
    return false;
  }
  // Tested after opening, so a missing file is reported even when nothing is to be read.
  if (count == 0 || rows == 0 || cols == 0) return true;
  float value = 0.0f;
  for (DynamicMatrix& m : matrices) {
    // Fill the whole matrix, then stop at the end of the file.
    for (std::size_t i = 0; i < std::size_t(rows) * cols; ++i) {
      if (std::fscanf(f.get(), "%f", &value) != 1) {
        // keep the previous value
      }
      m.elements[i] = double(value);
    }
    // Matrices after the one in which the end was met keep their earlier contents, and the result
    // is still true.
    if (std::feof(f.get())) break;
  }
  return true;
}

void writeMatrixFile(const std::string& path, const DynamicMatrix& matrix) { write(path, matrix, "%f"); }

// Writes 25 significant digits, more than the 17 that identify a double, whereas "%f" turns 1e-7
// into 0.000000.
void writeMatrixFileScientific(const std::string& path, const DynamicMatrix& matrix) {
  write(path, matrix, "%.24e");
}

}  // namespace MatrixFileIO
