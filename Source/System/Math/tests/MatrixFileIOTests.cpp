/*
 * Pins down which text files the matrix reader accepts, what shape it derives, what the writers
 * put on disk and which messages go to standard output. Each test works in a temporary directory
 * that the fixture creates and removes. Reading comes in two forms: one infers the shape from line
 * breaks, the other is given the shape and just consumes numbers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Math/KRVMatrixFileIO.h"

namespace {

// Supplies a scratch directory and helpers to create input files and read output back. GoogleTest
// builds a new fixture object for each test, so counter restarts at 0.
class MatrixFileIOTest : public testing::Test {
 protected:
  void SetUp() override {
    // The test name is part of the path, so tests of this fixture do not share a directory.
    dir = std::filesystem::temp_directory_path() /
          ("kw_matrix_io_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string file(const std::string& content) {
    const std::string path = (dir / ("m" + std::to_string(counter++) + ".txt")).string();
    // Binary mode keeps "\r\n" and "\n" exactly as given on every platform. The temporary stream
    // is closed at the end of the statement, so the content is on disk before the path is
    // returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // Inserting an empty buffer sets failbit on s, but str() still returns the empty string that
    // the zero-row case expects.
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir;
  int counter = 0;
};

}  // namespace

TEST_F(MatrixFileIOTest, ReadsTheShapeFromTheFile) {
  struct Case {
    const char* content;
    bool ok;
    int rows, cols;
    std::vector<double> values;
    const char* output;
  };
  // A row counts only once its newline is reached, so "1 2\n3 4" yields 1 x 2 and "1 2 3" yields
  // no data. A blank before the newline joins the next line to the row, giving 1 x 4. With unequal
  // rows the call fails, yet m keeps the 2 x 2 shape and the values read so far, {1, 2, 0, 0}.
  const Case cases[] = {
      {"1 2\n3 4\n", true, 2, 2, {1, 2, 3, 4}, ""},
      {"1 2\n\n  3 4\n", true, 2, 2, {1, 2, 3, 4}, ""},
      {"1\t2\n3\t4\n", true, 2, 2, {1, 2, 3, 4}, ""},
      {"1 2 \n3 4\n", true, 1, 4, {1, 2, 3, 4}, ""},
      {"1 2\n3 4", true, 1, 2, {1, 2}, ""},
      {"1 2 3", false, 0, 0, {}, "MatrixFileIO::readMatrixFile -> no data in file found!\n"},
      {"1 2\r\n3 4\r\n", false, 0, 0, {}, "MatrixFileIO::readMatrixFile -> no data in file found!\n"},
      {"", false, 0, 0, {}, "MatrixFileIO::readMatrixFile -> no data in file found!\n"},
      {"1 2\n3\n", false, 2, 2, {1, 2, 0, 0}, "MatrixFileIO::readMatrixFile -> unequal number of columns!\n"},
  };
  for (const Case& c : cases) {
    // A fresh matrix per case, so that 0 x 0 after a failure is not left over from an earlier row.
    DynamicMatrix m;
    testing::internal::CaptureStdout();
    EXPECT_EQ(MatrixFileIO::readMatrixFile(file(c.content), m), c.ok) << c.content;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.content;
    EXPECT_EQ(m.rows, c.rows) << c.content;
    EXPECT_EQ(m.cols, c.cols) << c.content;
    EXPECT_EQ(m.elements, c.values) << c.content;
  }
  DynamicMatrix m;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(MatrixFileIO::readMatrixFile((dir / "missing.txt").string(), m));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "MatrixFileIO::readMatrixFile -> file not found! -> " + (dir / "missing.txt").string() + "\n");
}

TEST_F(MatrixFileIOTest, WritersAndSinglePrecisionReadBack) {
  const std::string path = (dir / "w.txt").string();
  MatrixFileIO::writeMatrixFile(path, DynamicMatrix(2, 2, {1, 2, 3, 4}));
  EXPECT_EQ(slurp(path), "1.000000\t2.000000\n3.000000\t4.000000\n");
  MatrixFileIO::writeMatrixFileScientific(path, DynamicMatrix(1, 2, {1, 0.1}));
  // 24 decimals expose the exact double nearest to 0.1.
  EXPECT_EQ(slurp(path), "1.000000000000000000000000e+00\t1.000000000000000055511151e-01\n");
  DynamicMatrix back;
  EXPECT_TRUE(MatrixFileIO::readMatrixFile(path, back));
  // Values pass through single precision on reading, so 0.1 comes back as 0.1f widened to double
  // in spite of the digits in the file.
  EXPECT_EQ(back.elements[1], double(0.1f));
  // No rows write nothing, while three rows without columns write three bare newlines. Each write
  // replaces the previous content of the same path.
  MatrixFileIO::writeMatrixFile(path, DynamicMatrix(0, 3));
  EXPECT_EQ(slurp(path), "");
  MatrixFileIO::writeMatrixFile(path, DynamicMatrix(3, 0));
  EXPECT_EQ(slurp(path), "\n\n\n");
  testing::internal::CaptureStdout();
  // The parent directories do not exist and are not created; the failure is reported on standard
  // output.
  MatrixFileIO::writeMatrixFile((dir / "no" / "such" / "dir.txt").string(), DynamicMatrix(1, 1, {1}));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("could not open file"), std::string::npos);
}

TEST_F(MatrixFileIOTest, GivenShapes) {
  DynamicMatrix a, b;
  EXPECT_TRUE(MatrixFileIO::readMatrixFile(file("1 2 3 4\n"), a, 2, 2));
  // With a given shape the line breaks carry no meaning: four numbers on one line or on four lines
  // fill the same 2 x 2 matrix row by row.
  EXPECT_TRUE(MatrixFileIO::readMatrixFile(file("1\n2\n3\n4\n"), b, 2, 2));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.elements, (std::vector<double>{1, 2, 3, 4}));
  DynamicMatrix shortFile;
  // Three numbers for four places still return true, and the last number needs no newline after
  // it.
  EXPECT_TRUE(MatrixFileIO::readMatrixFile(file("5 6 7"), shortFile, 2, 2));
  EXPECT_EQ(shortFile.elements[0], 5);
  DynamicMatrix missing;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(MatrixFileIO::readMatrixFile((dir / "none").string(), missing, 2, 3));
  testing::internal::GetCapturedStdout();
  // The requested shape is applied even though the file could not be opened.
  EXPECT_EQ(missing.rows, 2);
  EXPECT_EQ(missing.cols, 3);
  // Starts with three 1 x 1 matrices to show that both the list length and the matrix shapes are
  // replaced by the read.
  std::vector<DynamicMatrix> list(3, DynamicMatrix(1, 1, {9}));
  EXPECT_TRUE(MatrixFileIO::readVectorMatrixFile(file("1 2 3 4\n5 6 7 8"), list, 2, 2, 2));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].elements, (std::vector<double>{5, 6, 7, 8}));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(MatrixFileIO::readVectorMatrixFile((dir / "none").string(), list, 1, 1, 1));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "MatrixFileIO::readVectorMatrixFile -> file not found! -> " + (dir / "none").string() + "\n");
}
