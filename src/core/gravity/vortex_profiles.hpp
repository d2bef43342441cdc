#pragma once

namespace vkt {

/// Azimuthal velocity of a Lamb–Oseen vortex, Γ/(2πr)·(1 − exp(−r²/(4νt))), for circulation
/// Γ, radius r, kinematic viscosity ν and time t. No checks: r = 0 gives NaN (∞ · 0).
double lamb_oseen_velocity(double gamma, double r, double nu, double t);

/// Vorticity of a Lamb–Oseen vortex, Γ/(4πνt)·exp(−r²/(4νt)).
double lamb_oseen_vorticity(double gamma, double r, double nu, double t);

/// Stokes streamfunction of Hill's spherical vortex of radius a with strength A:
/// A·x·(a² − (x² + y²)) strictly inside the sphere, 0 on and outside it.
double hill_streamfunction(double strength, double x, double y, double a);

/// Vorticity of Hill's spherical vortex: A·(4y² + x² − a²) strictly inside, 0 on and outside.
double hill_vorticity(double strength, double x, double y, double a);

/// Circulation of Hill's spherical vortex, a³·(2π·A)/3.
double hill_circulation(double strength, double a);

/// Translation speed of Hill's spherical vortex, U/(5a).
double hill_velocity(double u, double a);

} // namespace vkt
