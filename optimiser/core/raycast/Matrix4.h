#pragma once
// 4 x 4 matrices of doubles, column-major (element (row r, column c) at
// 4c + r), as the instance transforms and camera frames store them.

namespace tsn {

// Determinant by cofactor expansion.
double determinant4(const double m[16]);
// The general inverse, 1 / determinant times the adjugate. Returns false and
// leaves out untouched when the determinant is 0 or not finite.
bool invert4(const double m[16], double out[16]);
// out = m (x, y, z, w).
void transformPoint4(const double m[16], const double in[4], double out[4]);

} // namespace tsn
