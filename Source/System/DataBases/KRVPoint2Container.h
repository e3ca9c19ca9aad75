#pragma once

// A data object holding a list of plain 2-D points. XML: one child "Vector2d"
// per point whose text is "[x y ]" (17 significant digits); reading appends
// to the points already held. The read-only attribute "Size" is the number
// of points.

#include <vector>

#include "DataBases/KRVDataBase.h"
#include "Base/KRVExport.h"
#include "Math/OXMPoint2T.h"

namespace KRV {

class KW_EXPORT Point2Container : public DataBase {
 public:
  using Point = OXM::Math::Point2T<double>;

  Point2Container();
  /// Copies the temporary flag, name, time stamp and the points.
  Point2Container(const Point2Container& other);
  Point2Container& operator=(const Point2Container& other);
  ~Point2Container() override;

  std::vector<Point>& getPoints() { return points; }
  const std::vector<Point>& getPoints() const { return points; }
  void push_back(const Point& point) { points.push_back(point); }
  std::size_t size() const { return points.size(); }

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;

  /// "[x y ]" with 17 significant digits.
  static std::string formatPoint(const Point& point);
  /// Skips "[" and blanks, reads x, skips "[" and blanks, reads y. A value
  /// that does not parse is 0.
  static Point parsePoint(const std::string& text);

 private:
  void registerAttributes();

  std::vector<Point> points;
};

}  // namespace KRV
