/*
 * Improves a chart's layout by minimising a distortion energy over its UV coordinates, kept as one
 * flat vector of u, v pairs. The driver asks for a fixed-boundary start, then runs minimizeLBFGS,
 * which builds a direction from recent steps and hands it to injectiveLineSearch; that search caps
 * its step by the step bound and narrows an interval through updateTrialInterval. If the first run
 * ends in an error, up to 2000 damped gradient steps move the point on and the minimiser runs
 * again. Minimiser outcomes are only logged, and a result with coordinates that are not finite is
 * replaced by the start.
 */
#include "atlas/ForwardBijective.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "atlas/ChartChecks.h"
#include "atlas/ChartGeometry.h"
#include "atlas/FixedBoundary.h"
#include "base/CoreLog.h"

namespace tsn {
namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}
double norm(const std::vector<double>& a) { return std::sqrt(dot(a, a)); }

// Moré-Thuente trial-interval update (safeguarded cubic and quadratic
// steps). Returns 0 or a negative liblbfgs code.
int updateTrialInterval(double* x, double* fx, double* dx, double* y, double* fy, double* dy, double* t, double ft,
                        double dt, double tmin, double tmax, bool* brackt) {
    double mc = 0, mq = 0, newt = 0;
    const bool dsign = dt * (*dx / std::fabs(*dx)) < 0.0;
    // Once a minimum is bracketed, the trial has to lie strictly between x and y and the function
    // has to fall from x towards it; otherwise the interval is unusable and the caller gets an
    // error code.
    if (*brackt) {
        if (*t <= std::min(*x, *y) || std::max(*x, *y) <= *t) return LBFGSERR_OUTOFINTERVAL;
        if (0.0 <= *dx * (*t - *x)) return LBFGSERR_INCREASEGRADIENT;
        if (tmax < tmin) return LBFGSERR_INCORRECT_TMINMAX;
    }
    auto cubic = [](double u, double fu, double du, double v, double fv, double dv) {
        const double d = v - u;
        const double theta = (fu - fv) * 3 / d + du + dv;
        const double s = std::max({std::fabs(theta), std::fabs(du), std::fabs(dv)});
        const double a = theta / s;
        double gamma = s * std::sqrt(a * a - (du / s) * (dv / s));
        if (v < u) gamma = -gamma;
        const double p = gamma - du + theta;
        const double q = gamma - du + gamma + dv;
        return u + p / q * d;
    };
    auto cubic2 = [](double u, double fu, double du, double v, double fv, double dv, double xmin, double xmax) {
        const double d = v - u;
        const double theta = (fu - fv) * 3 / d + du + dv;
        const double s = std::max({std::fabs(theta), std::fabs(du), std::fabs(dv)});
        const double a = theta / s;
        double gamma = s * std::sqrt(std::max(0.0, a * a - (du / s) * (dv / s)));
        if (u < v) gamma = -gamma;
        const double p = gamma - dv + theta;
        const double q = gamma - dv + gamma + du;
        const double r = p / q;
        if (r < 0.0 && gamma != 0.0) return v - r * d;
        return a < 0 ? xmax : xmin;
    };
    // Minimum of the parabola through both values and the slope at u. With u = 0, fu = 0, du = -1,
    // v = 1 and fv = 1 the parabola is 2t^2 - t and the result 0.25.
    auto quadratic = [](double u, double fu, double du, double v, double fv) {
        const double a = v - u;
        return u + du / ((fu - fv) / a + du) / 2 * a;
    };
    auto secant = [](double u, double du, double v, double dv) {
        const double a = u - v;
        return v + dv / (dv - du) * a;
    };
    bool bound = false;
    // A higher value than at x means a minimum lies between them. The cubic step is taken when it
    // stays closer to x than the quadratic one, else the midpoint of the two.
    if (*fx < ft) {
        *brackt = true;
        bound = true;
        mc = cubic(*x, *fx, *dx, *t, ft, dt);
        mq = quadratic(*x, *fx, *dx, *t, ft);
        newt = std::fabs(mc - *x) < std::fabs(mq - *x) ? mc : mc + 0.5 * (mq - mc);
    } else if (dsign) {
        *brackt = true;
        bound = false;
        mc = cubic(*x, *fx, *dx, *t, ft, dt);
        mq = secant(*x, *dx, *t, dt);
        newt = std::fabs(mc - *t) > std::fabs(mq - *t) ? mc : mq;
    } else if (std::fabs(dt) < std::fabs(*dx)) {
        // The slope keeps its sign but flattens, so the cubic may have no minimum ahead, and
        // cubic2 then falls back to tmin or tmax. Inside a bracket the step nearer to t is taken,
        // outside it the farther one.
        bound = true;
        mc = cubic2(*x, *fx, *dx, *t, ft, dt, tmin, tmax);
        mq = secant(*x, *dx, *t, dt);
        if (*brackt) {
            newt = std::fabs(*t - mc) < std::fabs(*t - mq) ? mc : mq;
        } else {
            newt = std::fabs(*t - mc) > std::fabs(*t - mq) ? mc : mq;
        }
    } else {
        // The slope did not flatten: a bracket is refined between t and y, and without one the
        // trial jumps to the end of the allowed range.
        bound = false;
        if (*brackt) {
            newt = cubic(*t, ft, dt, *y, *fy, *dy);
        } else {
            newt = *x < *t ? tmax : tmin;
        }
    }
    // x keeps the end with the lowest value so far and y the other end. A lower or equal trial
    // takes x's place, and the old x becomes y only when the slopes differ in sign.
    if (*fx < ft) {
        *y = *t;
        *fy = ft;
        *dy = dt;
    } else {
        if (dsign) {
            *y = *x;
            *fy = *fx;
            *dy = *dx;
        }
        *x = *t;
        *fx = ft;
        *dx = dt;
    }
    if (tmax < newt) newt = tmax;
    if (newt < tmin) newt = tmin;
    if (*brackt && bound) {
        // Limits the trial to 66 percent of the way from x to y; with x = 0 and y = 1 a step of
        // 0.9 becomes 0.66.
        mq = *x + 0.66 * (*y - *x);
        if (*x < *y) {
            if (mq < newt) newt = mq;
        } else if (newt < mq) {
            newt = mq;
        }
    }
    *t = newt;
    return 0;
}

// The line search: Moré-Thuente limited to the step bound at the start
// point, without termination at the maximum step, and ending with a logic
// error at any invalid (negative) value.
int injectiveLineSearch(std::vector<double>& x, double& f, std::vector<double>& g, const std::vector<double>& s,
                        double& stp, const std::vector<double>& xp, const EnergyFunction& evaluate,
                        const StepBound& bound, const lbfgs_parameter_t& param) {
    const double limit = bound(xp.data(), s.data());
    // std::min with a NaN depends on the order of its arguments, hence the separate test; a NaN
    // bound leaves max_step in force.
    const double maxStep = std::isnan(limit) ? param.max_step : std::min(limit, param.max_step);
    if (stp <= 0.0) return LBFGSERR_INVALIDPARAMETERS;
    const double dginit = dot(g, s);
    if (0 < dginit) return LBFGSERR_INCREASEGRADIENT;
    bool brackt = false, stage1 = true;
    const double finit = f, dgtest = param.ftol * dginit;
    double width = maxStep - param.min_step, prevWidth = 2.0 * width;
    double stx = 0.0, fx = finit, dgx = dginit, sty = 0.0, fy = finit, dgy = dginit;
    int count = 0, uinfo = 0;
    const std::size_t n = x.size();
    for (;;) {
        double stmin, stmax;
        if (brackt) {
            stmin = std::min(stx, sty);
            stmax = std::max(stx, sty);
        } else {
            stmin = stx;
            // Until a minimum is bracketed, the next trial may run well ahead: stx = 0 and stp = 1
            // allow steps up to 5.
            stmax = stp + 4.0 * (stp - stx);
        }
        if (stp < param.min_step) stp = param.min_step;
        if (maxStep < stp) stp = maxStep;
        // When this trial is bound to be the last, it is moved back to the best step found, so
        // that x and f describe that point on return.
        if ((brackt && ((stp <= stmin || stmax <= stp) || param.max_linesearch <= count + 1 || uinfo != 0)) ||
            (brackt && (stmax - stmin <= param.xtol * stmax))) {
            stp = stx;
        }
        for (std::size_t i = 0; i < n; ++i) x[i] = xp[i] + stp * s[i];
        f = evaluate(x.data(), g.data());
        const double dg = dot(g, s);
        ++count;
        if (f < 0) return LBFGSERR_LOGICERROR;
        const double ftest1 = finit + stp * dgtest;
        if (brackt && ((stp <= stmin || stmax <= stp) || uinfo != 0)) return LBFGSERR_ROUNDING_ERROR;
        if (stp == param.min_step && (ftest1 < f || dgtest <= dg)) return LBFGSERR_MINIMUMSTEP;
        if (brackt && (stmax - stmin) <= param.xtol * stmax) return LBFGSERR_WIDTHTOOSMALL;
        if (param.max_linesearch <= count) return LBFGSERR_MAXIMUMLINESEARCH;
        // Accepts a step that lowers the value enough and whose slope is no steeper than gtol
        // allows. With finit = 10, dginit = -2, ftol = 1e-4 and stp = 1, f must not exceed 9.9998.
        if (f <= ftest1 && std::fabs(dg) <= param.gtol * (-dginit)) return count;
        if (stage1 && f <= ftest1 && std::min(param.ftol, param.gtol) * dginit <= dg) stage1 = false;
        if (stage1 && ftest1 < f && f <= fx) {
            // In the first stage the interval is updated on the function minus its required
            // decrease line. The way back below uses the updated stx and sty, as the call may have
            // moved them.
            const double fm = f - stp * dgtest;
            double fxm = fx - stx * dgtest, fym = fy - sty * dgtest;
            const double dgm = dg - dgtest;
            double dgxm = dgx - dgtest, dgym = dgy - dgtest;
            uinfo = updateTrialInterval(&stx, &fxm, &dgxm, &sty, &fym, &dgym, &stp, fm, dgm, stmin, stmax, &brackt);
            fx = fxm + stx * dgtest;
            fy = fym + sty * dgtest;
            dgx = dgxm + dgtest;
            dgy = dgym + dgtest;
        } else {
            uinfo = updateTrialInterval(&stx, &fx, &dgx, &sty, &fy, &dgy, &stp, f, dg, stmin, stmax, &brackt);
        }
        if (brackt) {
            // prevWidth is the width two updates ago; if the interval is still at least 66 percent
            // of it, taking the midpoint forces it to shrink.
            if (0.66 * prevWidth <= std::fabs(sty - stx)) stp = stx + 0.5 * (sty - stx);
            prevWidth = width;
            width = std::fabs(sty - stx);
        }
    }
}

// Writes one log line under the lock shared by the core's parallel regions.
template <typename Write>
void logLocked(Write write) {
#pragma omp critical
    // An unnamed critical section cannot be entered twice by one thread, so write must not call
    // code that enters another.
    write();
}

} // namespace

lbfgs_parameter_t bijectiveParameters() {
    lbfgs_parameter_t p;
    lbfgs_parameter_init(&p);
    p.m = 6;
    p.epsilon = 0.01;
    p.max_iterations = 16000;
    p.min_step = 1e-100;
    p.gtol = 1.0;
    return p;
}

int minimizeLBFGS(std::vector<double>& x, double& value, const EnergyFunction& evaluate, const StepBound& bound,
                  const lbfgs_parameter_t& param) {
    const std::size_t n = x.size();
    if (n == 0) return LBFGSERR_INVALID_N;
    if (param.epsilon < 0.0) return LBFGSERR_INVALID_EPSILON;
    if (param.min_step < 0.0) return LBFGSERR_INVALID_MINSTEP;
    if (param.max_step < param.min_step) return LBFGSERR_INVALID_MAXSTEP;
    if (param.ftol < 0.0) return LBFGSERR_INVALID_FTOL;
    if (param.gtol < 0.0) return LBFGSERR_INVALID_GTOL;
    if (param.xtol < 0.0) return LBFGSERR_INVALID_XTOL;
    if (param.max_linesearch <= 0) return LBFGSERR_INVALID_MAXLINESEARCH;
    const int m = param.m;
    std::vector<double> g(n), xp(n), gp(n), d(n);
    std::vector<std::vector<double>> sv(m, std::vector<double>(n)), yv(m, std::vector<double>(n));
    std::vector<double> alphas(m), ys(m);
    double fx = evaluate(x.data(), g.data());
    value = fx;
    double xnorm = std::max(1.0, norm(x));
    const double gnorm0 = norm(g);
    if (gnorm0 / xnorm <= param.epsilon) return LBFGS_ALREADY_MINIMIZED;
    for (std::size_t i = 0; i < n; ++i) d[i] = -g[i];
    // Makes the first trial move x by a length of 1, unless the step bound shortens it. Later
    // searches start at 1 because d is scaled by then.
    double step = 1.0 / norm(d);
    int k = 1, end = 0;
    for (;;) {
        xp = x;
        gp = g;
        const int ls = injectiveLineSearch(x, fx, g, d, step, xp, evaluate, bound, param);
        if (ls < 0) {
            // The failed search left x at its last trial, so x goes back to the point that value
            // belongs to.
            x = xp;
            g = gp;
            return ls;
        }
        value = fx;
        xnorm = std::max(1.0, norm(x));
        if (norm(g) / xnorm <= param.epsilon) return LBFGS_SUCCESS;
        if (param.max_iterations != 0 && param.max_iterations < k + 1) return LBFGSERR_MAXIMUMITERATION;
        // sv and yv are rings of the last m steps and gradient changes; end is the slot to write
        // next, and with m = 6 slot 5 is followed by slot 0.
        for (std::size_t i = 0; i < n; ++i) {
            sv[end][i] = x[i] - xp[i];
            yv[end][i] = g[i] - gp[i];
        }
        const double yy = dot(yv[end], yv[end]);
        ys[end] = dot(yv[end], sv[end]);
        const int boundCount = std::min(m, k);
        ++k;
        end = (end + 1) % m;
        for (std::size_t i = 0; i < n; ++i) d[i] = -g[i];
        int j = end;
        // Walks from the newest pair back to the oldest; j is left on the oldest, where the second
        // loop starts going forward.
        for (int i = 0; i < boundCount; ++i) {
            j = (j + m - 1) % m;
            alphas[j] = dot(sv[j], d) / ys[j];
            for (std::size_t q = 0; q < n; ++q) d[q] -= alphas[j] * yv[j][q];
        }
        // Scales by the newest pair's s.y / y.y, an estimate of the inverse curvature, which makes
        // a first step of 1 a fitting trial.
        const double scale = ys[(end + m - 1) % m] / yy;
        for (double& v : d) v *= scale;
        for (int i = 0; i < boundCount; ++i) {
            const double beta = dot(yv[j], d) / ys[j];
            for (std::size_t q = 0; q < n; ++q) d[q] += (alphas[j] - beta) * sv[j][q];
            j = (j + 1) % m;
        }
        step = 1.0;
    }
}

const char* lbfgsErrorName(int code) {
    static const char* const names[] = {
        "LBFGSERR_UNKNOWNERROR", "LBFGSERR_LOGICERROR", "LBFGSERR_OUTOFMEMORY", "LBFGSERR_CANCELED",
        "LBFGSERR_INVALID_N", "LBFGSERR_INVALID_N_SSE", "LBFGSERR_INVALID_X_SSE", "LBFGSERR_INVALID_EPSILON",
        "LBFGSERR_INVALID_TESTPERIOD", "LBFGSERR_INVALID_DELTA", "LBFGSERR_INVALID_LINESEARCH",
        "LBFGSERR_INVALID_MINSTEP", "LBFGSERR_INVALID_MAXSTEP", "LBFGSERR_INVALID_FTOL", "LBFGSERR_INVALID_WOLFE",
        "LBFGSERR_INVALID_GTOL", "LBFGSERR_INVALID_XTOL", "LBFGSERR_INVALID_MAXLINESEARCH",
        "LBFGSERR_INVALID_ORTHANTWISE", "LBFGSERR_INVALID_ORTHANTWISE_START", "LBFGSERR_INVALID_ORTHANTWISE_END",
        "LBFGSERR_OUTOFINTERVAL", "LBFGSERR_INCORRECT_TMINMAX", "LBFGSERR_ROUNDING_ERROR", "LBFGSERR_MINIMUMSTEP",
        "LBFGSERR_MAXIMUMSTEP", "LBFGSERR_MAXIMUMLINESEARCH", "LBFGSERR_MAXIMUMITERATION", "LBFGSERR_WIDTHTOOSMALL",
        "LBFGSERR_INVALIDPARAMETERS", "LBFGSERR_INCREASEGRADIENT"};
    if (code < LBFGSERR_UNKNOWNERROR || code > LBFGSERR_INCREASEGRADIENT) return "unknown";
    // The names follow the enumerator order, so -1024 picks entry 0 and -994 entry 30; inserting
    // or moving a name shifts the rest.
    return names[code - LBFGSERR_UNKNOWNERROR];
}

Status unwrapChartForwardBijective(Chart& chart, const DoubleVector& positions,
                                   const std::function<int(int)>* firstRunResult) {
    HalfedgeMesh mesh;
    Status start = unwrapChartFixedBoundary(chart, positions, &mesh);
    if (!start.ok()) {
        logLocked([&] { start.setMessage("Unwrapping unsuccessful: initial parameterization failed."); });
        return start;
    }
    std::vector<double> x(chart.uvs.begin(), chart.uvs.end());
    const DoubleVector startMap = chart.uvs;
    const BijectiveEnergy energy(chart, positions, mesh);
    const EnergyFunction evaluate = [&](const double* p, double* g) { return energy.evaluate(p, g); };
    const StepBound bound = [&](const double* p, const double* d) { return energy.maxInjectiveStep(p, d); };
    const lbfgs_parameter_t param = bijectiveParameters();
    double value = 0.0;
    int c = minimizeLBFGS(x, value, evaluate, bound, param);
    if (firstRunResult != nullptr) c = (*firstRunResult)(c);
    if (c == LBFGS_ALREADY_MINIMIZED) {
        logLocked([] { logInfo(4) << "Distortion was already minimized." << std::endl; });
    } else if (c == LBFGS_STOP) {
        logLocked([] { logInfo(4) << "Optimizer was stopped." << std::endl; });
    } else if (c != LBFGS_SUCCESS) {
        logLocked([] {
            logWarning(3) << "Optimizer did not converge." << std::endl;
            logInfo(4) << "Initialization seems badly scaled. "
                       << "Trying gradient descent for pre-conditioning." << std::endl;
        });
        // x still holds the last point the first run accepted, and the descent goes on from there.
        // A break in the loop only ends the descent; the second run still follows.
        const std::size_t n = x.size();
        std::vector<double> g(n), d(n);
        for (int iteration = 0; iteration < 2000; ++iteration) {
            std::fill(g.begin(), g.end(), 0.0);
            const double e = energy.symmetricDirichlet(x.data(), g.data());
            const bool eBad = e < 0 || !std::isfinite(e);
            const double b = eBad ? 0.0 : energy.boundaryBarrier(x.data(), g.data());
            if (eBad || b < 0 || e + b < 1.0 || !std::isfinite(b)) {
                logLocked([] {
                    logError(3) << "Implausible energy encountered during gradient descent. Not applying result. "
                                << std::endl;
                });
                break;
            }
            double length = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                d[i] = -g[i];
                length += d[i] * d[i];
            }
            double k = 1.0 / std::sqrt(length);
            // A zero gradient makes k infinite and an overflowing one makes it 0; both fall back
            // to the 1e-100 floor.
            if (!(k >= 1e-100) || !std::isfinite(k)) k = 1e-100;
            // Goes at most a third of the way to the nearest collapse or crossing, and otherwise
            // takes k, which moves x by a length of 1.
            const double step = std::min(0.33 * energy.maxInjectiveStep(x.data(), d.data()), k);
            for (std::size_t i = 0; i < n; ++i) x[i] += step * d[i];
        }
        const int second = minimizeLBFGS(x, value, evaluate, bound, param);
        if (second == LBFGSERR_MAXIMUMITERATION) {
            logLocked([] { logWarning(3) << "Optimizer used maximum number of iterations." << std::endl; });
        } else if (second != LBFGS_SUCCESS && second != LBFGS_STOP && second != LBFGS_ALREADY_MINIMIZED) {
            logLocked([] { logError(3) << "Second attempt for optimization still resulted in error." << std::endl; });
        }
    }
    // Copied whatever the outcome of the second run, since a failed run leaves its last accepted
    // point in x.
    for (std::size_t i = 0; i < x.size(); ++i) chart.uvs[i] = x[i];
    // A descent that broke down can leave coordinates that are not numbers;
    // the start map is a valid layout of the chart, so the chart keeps it.
    if (!allFinite(chart.uvs)) {
        logLocked([] {
            logError(3) << "Distortion minimization produced invalid coordinates. Keeping the initial parameterization."
                        << std::endl;
        });
        chart.uvs = startMap;
    }
    normalizeChartUVs(chart);
    return Status();
}

} // namespace tsn
