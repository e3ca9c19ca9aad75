#pragma once

#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>

namespace ferrox {

// Where a blend's point touches one of its two supports: the support's
// surface parameter and the contact point; unset until a caller sets it.
struct AlgoBlend_SupportData {
  bool IsSet = false;
  gp_Pnt2d Parameter{0.0, 0.0};
  gp_Pnt Point{0.0, 0.0, 0.0};
};

}  // namespace ferrox
