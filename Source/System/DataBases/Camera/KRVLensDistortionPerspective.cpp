/*
 * Maps normalised image points through a lens model and back, and stores its eight coefficients as
 * text. distort() evaluates the model directly; undistort() searches step by step for the point
 * whose distorted image is the given one, so its terms have to change together with those of
 * distort(). Both return the point untouched when the coefficients are all zero. The text and XML
 * functions number the coefficients by array position, not by their names in the model.
 */
#include "DataBases/Camera/KRVLensDistortionPerspective.h"

#include <cmath>

#include "DataBases/KRVNumberText.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

bool LensDistortionPerspective::hasDistortion() const {
  for (double c : coefficients)
    if (!(c == 0.0)) return true;
  return false;
}

bool LensDistortionPerspective::operator==(const LensDistortionPerspective& other) const {
  if (this == &other) return true;
  for (std::size_t i = 0; i < coefficients.size(); ++i)
    if (!(coefficients[i] == other.coefficients[i])) return false;
  return true;
}

std::pair<double, double> LensDistortionPerspective::distort(double x, double y) const {
  if (!hasDistortion()) return {x, y};
  const double k1 = coefficients[0], k2 = coefficients[1], p1 = coefficients[2], p2 = coefficients[3];
  const double k3 = coefficients[4], k4 = coefficients[5], k5 = coefficients[6], k6 = coefficients[7];
  const double s = x * x + y * y;
  // s is the squared radius: with k1 = 0.1 alone, the point (1, 0) has s = 1 and radial = 1.1 and
  // moves to (1.1, 0).
  double radial = 1.0 + s * (k1 + s * (k2 + s * k3));
  if (k4 != 0.0 || k5 != 0.0 || k6 != 0.0) radial /= 1.0 + s * (k4 + s * (k5 + s * k6));
  double xd = x * radial;
  double yd = y * radial;
  if (p1 != 0.0 || p2 != 0.0) {
    xd += 2.0 * p1 * x * y + p2 * (s + 2.0 * x * x);
    yd += p1 * (s + 2.0 * y * y) + 2.0 * p2 * x * y;
  }
  return {xd, yd};
}

std::pair<double, double> LensDistortionPerspective::undistort(double xd, double yd) const {
  if (!hasDistortion()) return {xd, yd};
  const double k1 = coefficients[0], k2 = coefficients[1], p1 = coefficients[2], p2 = coefficients[3];
  const double k3 = coefficients[4], k4 = coefficients[5], k5 = coefficients[6], k6 = coefficients[7];
  constexpr double kTolerance = 1e-8;

  if (p1 == 0.0 && p2 == 0.0 && k4 == 0.0 && k5 == 0.0 && k6 == 0.0) {
    // Purely radial numerator: Newton's method on the radius alone.
    const double rd = std::sqrt(xd * xd + yd * yd);
    // The distorted radius is the start value. For k1 = 0.1 and rd = 1.1 the first pass has factor
    // 1.121, derivative 1.363 and delta about -0.098, which takes r to about 1.002 on its way to
    // 1.
    double r = rd;
    double factor = 1.0;
    bool converged = false;
    for (int step = 0; step < 10; ++step) {
      const double r2 = r * r;
      factor = 1.0 + r2 * (k1 + r2 * (k2 + r2 * k3));
      const double derivative = 1.0 + r2 * (3.0 * k1 + r2 * (5.0 * k2 + r2 * 7.0 * k3));
      const double delta = (rd - r * factor) / derivative;
      if (std::fabs(delta) <= kTolerance) {
        converged = true;
        break;
      }
      r += delta;
    }
    if (!converged) {
      // The last step moved r after factor was computed, so factor is brought up to date; on
      // convergence it already belongs to the r in use.
      const double r2 = r * r;
      factor = 1.0 + r2 * (k1 + r2 * (k2 + r2 * k3));
    }
    // Dividing both coordinates by one factor keeps the direction, and a point at the centre stays
    // there since factor is 1 for r = 0.
    return {xd / factor, yd / factor};
  }

  // General case: Newton's method in two dimensions.
  double x = xd;
  double y = yd;
  for (int step = 0; step < 11; ++step) {
    const double s = x * x + y * y;
    const double numerator = 1.0 + s * (k1 + s * (k2 + s * k3));
    const double denominator = 1.0 + s * (k4 + s * (k5 + s * k6));
    const double radial = numerator / denominator;
    const double xDist = x * radial + 2.0 * p1 * x * y + p2 * (s + 2.0 * x * x);
    const double yDist = y * radial + p1 * (s + 2.0 * y * y) + 2.0 * p2 * x * y;
    const double g =
        (2.0 * (k1 - k4) + 4.0 * (k2 - k5) * s + 6.0 * (k3 - k6) * s * s) / (denominator * denominator);
    const double j11 = radial + x * g * x + 2.0 * p1 * y + 6.0 * p2 * x;
    const double j12 = x * g * y + 2.0 * p1 * x + 2.0 * p2 * y;
    const double j21 = y * g * x + 2.0 * p1 * x + 2.0 * p2 * y;
    const double j22 = radial + y * g * y + 6.0 * p1 * y + 2.0 * p2 * x;
    const double det = j11 * j22 - j21 * j12;
    double dx = 0.0;
    double dy = 0.0;
    // With a singular matrix the step stays zero, which meets the tolerance below and ends the
    // loop at the current point.
    if (det != 0.0) {
      const double ex = xd - xDist;
      const double ey = yd - yDist;
      dx = (j22 * ex - j12 * ey) / det;
      dy = (-j21 * ex + j11 * ey) / det;
    }
    x += dx;
    y += dy;
    if (std::sqrt(dx * dx + dy * dy) <= kTolerance) break;
  }
  return {x, y};
}

std::string LensDistortionPerspective::toString() const {
  std::string text;
  for (std::size_t i = 0; i < coefficients.size(); ++i) {
    // The label is the position plus one, so k3 and k4 show p1 and p2, and k5 shows the model's
    // k3.
    text += " k" + std::to_string(i + 1) + " = ";
    text += NumberText::formatScientific(coefficients[i], 10);
  }
  return text;
}

void LensDistortionPerspective::write(XMLSupport& xml) const {
  // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
  #pragma GCC diagnostic push
  #if !defined(__clang__)
  #pragma GCC diagnostic ignored "-Wrestrict"
  #endif
  for (std::size_t i = 0; i < coefficients.size(); ++i)
    xml.setAttribute("k" + std::to_string(i + 1), NumberText::formatScientific(coefficients[i], 10));
  #pragma GCC diagnostic pop
}

// Absent k6 to k8 keep the values the object had before the call.
void LensDistortionPerspective::read(XMLSupport& xml) {
  for (std::size_t i = 0; i < coefficients.size(); ++i) {
    std::string text;
    // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
    #pragma GCC diagnostic push
    #if !defined(__clang__)
    #pragma GCC diagnostic ignored "-Wrestrict"
    #endif
    const bool present = xml.getAttribute("k" + std::to_string(i + 1), text);
    #pragma GCC diagnostic pop
    if (present) {
      NumberText::parseDoubleOrZero(text, coefficients[i]);
    } else if (i < 5) {
      // The first five are expected; a missing one reads as 0.
      coefficients[i] = 0.0;
    }
  }
}

}  // namespace KRV
