#pragma once

#include "types.hpp"

#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace vkt {

/// Discrete Frenet frames of an open sequence of points: for each interior point the unit
/// central difference T, the unit second difference N and B = T × N; the two end points copy
/// their neighbours. The three lists are resized to the number of points; with fewer than
/// three points every vector is zero. Coincident or collinear neighbours give NaN (0/0).
void compute_frenet_frames(std::span<const Vec3> points, Polyline &tangents, Polyline &normals,
                           Polyline &binormals);

/// Curvature |T_{i+1} − T_{i−1}|/2 and torsion ((T_i × N_i)·(N_{i+1} − N_{i−1}))/2 at the
/// interior samples, the ends copying their neighbours; zeros for fewer than three samples.
/// Throws std::invalid_argument when there are fewer normals than tangents.
std::pair<std::vector<double>, std::vector<double>>
compute_curvature_torsion(std::span<const Vec3> tangents, std::span<const Vec3> normals);

/// Mean of v_i·ω_i over the samples, each product rounded to single precision and summed in
/// single precision in index order; NaN for no samples.
/// Throws std::invalid_argument when there are fewer vorticity than velocity samples.
float compute_helicity(std::span<const Vec3> velocity, std::span<const Vec3> vorticity);

/// One explicit step: (a·b)·V_i + P_i for every point. Extra vectors are ignored.
/// Throws std::invalid_argument "<caller>: vectors shorter than points" when there are fewer
/// vectors than points; `caller` names the operation the step serves.
Polyline evolve_vortex_knot(std::span<const Vec3> points, std::span<const Vec3> vectors, double a,
                            double b, std::string_view caller = "evolve_vortex_knot");

} // namespace vkt
