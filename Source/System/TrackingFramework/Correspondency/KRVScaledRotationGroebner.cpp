#include "TrackingFramework/Correspondency/KRVScaledRotationGroebner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "Math/KRVMathUtils.h"

namespace KRV {

namespace {

constexpr int kRows = 48;
constexpr int kCols = 56;

// Exponents of c1 ... c5 of a monomial.
using Exponents = std::array<int, 5>;

int encode(const Exponents& e) {
  int code = 0;
  for (int i = 4; i >= 0; --i) code = code * 4 + e[static_cast<std::size_t>(i)];
  return code;
}

// Template column of every monomial of degree at most 3 (indexed by encode):
// cubic, quadratic, linear, constant; within a degree the ascending index
// lists sorted by their last, then earlier indices.
struct MonomialColumns {
  std::array<int, 4 * 4 * 4 * 4 * 4> column{};
  MonomialColumns() {
    column.fill(-1);
    int next = 0;
    for (int k = 0; k < 5; ++k)
      for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= j; ++i) {
          Exponents e{};
          ++e[static_cast<std::size_t>(i)];
          ++e[static_cast<std::size_t>(j)];
          ++e[static_cast<std::size_t>(k)];
          column[static_cast<std::size_t>(encode(e))] = next++;
        }
    for (int l = 0; l < 5; ++l)
      for (int k = 0; k <= l; ++k) {
        Exponents e{};
        ++e[static_cast<std::size_t>(k)];
        ++e[static_cast<std::size_t>(l)];
        column[static_cast<std::size_t>(encode(e))] = next++;
      }
    for (int k = 0; k < 5; ++k) {
      Exponents e{};
      e[static_cast<std::size_t>(k)] = 1;
      column[static_cast<std::size_t>(encode(e))] = next++;
    }
    column[0] = next;  // the constant: column 55
  }
};

const MonomialColumns& monomialColumns() {
  static const MonomialColumns columns;
  return columns;
}

// One term coef * m_a * m_b of a quadratic form in the entries of M.
struct Term {
  int a, b;
  double coef;
};

// The ten constraints on M (row-major m0 ... m8) of a scaled orthogonal matrix.
struct Equation {
  std::array<Term, 6> terms;
  int count;
};

const std::array<Equation, 10>& equations() {
  static const std::array<Equation, 10> list = {{
      {{{{0, 0, 1}, {3, 3, 1}, {6, 6, 1}, {1, 1, -1}, {4, 4, -1}, {7, 7, -1}}}, 6},  // E1
      {{{{0, 0, 1}, {3, 3, 1}, {6, 6, 1}, {2, 2, -1}, {5, 5, -1}, {8, 8, -1}}}, 6},  // E2
      {{{{0, 0, 1}, {2, 2, 1}, {4, 4, -1}, {7, 7, -1}}}, 4},                          // E3
      {{{{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {6, 6, -1}, {7, 7, -1}, {8, 8, -1}}}, 6},  // E4
      {{{{0, 1, 1}, {3, 4, 1}, {6, 7, 1}}}, 3},                                      // E5
      {{{{0, 2, 1}, {3, 5, 1}, {6, 8, 1}}}, 3},                                      // E6
      {{{{1, 2, 1}, {4, 5, 1}, {7, 8, 1}}}, 3},                                      // E7
      {{{{0, 3, 1}, {1, 4, 1}, {2, 5, 1}}}, 3},                                      // E8
      {{{{0, 6, 1}, {1, 7, 1}, {2, 8, 1}}}, 3},                                      // E9
      {{{{3, 6, 1}, {4, 7, 1}, {5, 8, 1}}}, 3},                                      // E10
  }};
  return list;
}

// Coefficients of one equation in c1 ... c5 (c6 = 1): the 21 monomials of
// degree at most 2 as (exponents, value).
struct Polynomial {
  std::array<std::pair<Exponents, double>, 21> terms;
};

Polynomial substitute(const Equation& eq, const double* const n[6]) {
  // B(k, l) = sum Q(a, b) N_k[a] N_l[b] with Q symmetric.
  double b[6][6] = {};
  for (int t = 0; t < eq.count; ++t) {
    const Term& term = eq.terms[static_cast<std::size_t>(t)];
    const double half = term.a == term.b ? term.coef : 0.5 * term.coef;
    for (int k = 0; k < 6; ++k)
      for (int l = 0; l < 6; ++l) {
        b[k][l] += half * n[k][term.a] * n[l][term.b];
        if (term.a != term.b) b[k][l] += half * n[k][term.b] * n[l][term.a];
      }
  }
  Polynomial p;
  std::size_t next = 0;
  for (int l = 0; l < 5; ++l)
    for (int k = 0; k <= l; ++k) {
      Exponents e{};
      ++e[static_cast<std::size_t>(k)];
      ++e[static_cast<std::size_t>(l)];
      p.terms[next++] = {e, k == l ? b[k][k] : b[k][l] + b[l][k]};
    }
  for (int k = 0; k < 5; ++k) {
    Exponents e{};
    e[static_cast<std::size_t>(k)] = 1;
    p.terms[next++] = {e, b[k][5] + b[5][k]};
  }
  p.terms[next] = {Exponents{}, b[5][5]};
  return p;
}

// Row `row` of the template: polynomial times c_multiplier (-1: times 1).
void fillRow(double (&a)[kRows][kCols], int row, const Polynomial& p, int multiplier) {
  const MonomialColumns& columns = monomialColumns();
  for (const auto& [exponents, value] : p.terms) {
    Exponents e = exponents;
    if (multiplier >= 0) ++e[static_cast<std::size_t>(multiplier)];
    a[row][columns.column[static_cast<std::size_t>(encode(e))]] = value;
  }
}

// Gauss-Jordan elimination to reduced row echelon form with partial pivoting.
void reducedRowEchelon(double (&a)[kRows][kCols]) {
  double largest = 0.0;
  for (const auto& row : a)
    for (double v : row) largest = std::max(largest, std::fabs(v));
  const double tolerance = 56.0 * std::numeric_limits<double>::epsilon() * largest;
  int i = 0;
  for (int j = 0; j < kCols && i < kRows; ++j) {
    int pivot = i;
    double best = std::fabs(a[i][j]);
    for (int k = i + 1; k < kRows; ++k)
      if (std::fabs(a[k][j]) > best) {
        best = std::fabs(a[k][j]);
        pivot = k;
      }
    if (!(best > tolerance)) {
      for (int k = i; k < kRows; ++k) a[k][j] = 0.0;
      continue;
    }
    if (pivot != i)
      for (int c = j; c < kCols; ++c) std::swap(a[i][c], a[pivot][c]);
    const double divisor = a[i][j];
    for (int c = j; c < kCols; ++c) a[i][c] /= divisor;
    for (int r = 0; r < kRows; ++r) {
      if (r == i) continue;
      const double factor = a[r][j];
      if (factor == 0.0) continue;
      for (int c = j; c < kCols; ++c) a[r][c] -= factor * a[i][c];
    }
    ++i;
  }
}

}  // namespace

void solveScaledRotation_Groebner(std::complex<double>* out, const double* n1, const double* n2, const double* n3,
                                  const double* n4, const double* n5, const double* n6) {
  const double* const n[6] = {n1, n2, n3, n4, n5, n6};
  std::array<Polynomial, 10> polynomials;
  for (std::size_t e = 0; e < 10; ++e) polynomials[e] = substitute(equations()[e], n);

  double a[kRows][kCols] = {};
  // Rows 0-2: E3 times c3, c4, c5; then E4 ... E10 times c1 ... c5; then E1 ... E10.
  int row = 0;
  for (int m = 2; m < 5; ++m) fillRow(a, row++, polynomials[2], m);
  for (std::size_t e = 3; e < 10; ++e)
    for (int m = 0; m < 5; ++m) fillRow(a, row++, polynomials[e], m);
  for (std::size_t e = 0; e < 10; ++e) fillRow(a, row++, polynomials[e], -1);

  reducedRowEchelon(a);

  // Multiplication by c1 on the basis (1, c5, c4, c3, c2, c1, c5^2, c4 c5),
  // column-major.
  std::complex<double> action[64] = {};
  action[5 * 8 + 0] = 1.0;
  const int reducedRows[8] = {-1, 45, 41, 38, 36, 35, 30, 26};
  for (int r = 1; r < 8; ++r)
    for (int k = 0; k < 8; ++k) action[k * 8 + r] = -a[reducedRows[r]][55 - k];

  std::complex<double> eigenvalues[8] = {};
  std::complex<double> eigenvectors[64] = {};
  complexEigenvalues(action, 8, eigenvalues, eigenvectors);
  for (int s = 0; s < 8; ++s) {
    const std::complex<double>* u = eigenvectors + s * 8;
    std::complex<double>* column = out + s * 6;
    for (int j = 0; j < 5; ++j) column[j] = u[5 - j] / u[0];
    column[5] = std::complex<double>(1.0, 0.0);
  }
}

}  // namespace KRV
