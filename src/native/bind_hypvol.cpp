// Hyperbolic volume of a knot from its PD code, for the volume solver package.
#include "native.hpp"

#include "interrupt.hpp"

#include "hypvol/hypvol.hpp"

#include <pybind11/stl.h>

namespace vkt::native {

using bindings::Interruptible;

void register_hypvol(py::module_ &m) {
    m.def(
        "hyperbolic_volume_report",
        [](const std::vector<vkt::PdCrossing> &pd) {
            vkt::HyperbolicVolumeReport r;
            {
                const Interruptible release;
                // The report is assigned inside the guarded scope and only read after it ends, so
                // the dict is built outside the guard's lifetime.
                r = vkt::hyperbolic_volume_report(pd);
            }
            py::dict out;
            out["volume"] = r.volume;
            out["kind"] = r.kind;
            out["crossings"] = r.crossings;
            out["tetrahedra"] = r.tetrahedra;
            out["attempts"] = r.attempts;
            out["residual"] = r.residual;
            out["negative"] = r.negative;
            return out;
        },
        py::arg("pd"),
        "Volume of the knot complement with PD code `pd` (crossings as (under in, over in, under\n"
        "out, over out), arcs 1..2K along the knot) and how it was decided: a dict with volume,\n"
        "kind ('hyperbolic', 'unknot', 'composite', 'torus', or 'no hyperbolic structure\n"
        "found' with volume NaN when no rule decides), crossings, tetrahedra, attempts, residual\n"
        "and negative (always 0). ValueError for a code that is not a knot diagram.");
    // This is a plain pass-through with no guard.
    m.def(
        "bloch_wigner", [](double re, double im) { return vkt::bloch_wigner(re, im); },
        py::arg("re"), py::arg("im"),
        "Bloch-Wigner dilogarithm D(re + i im): the volume of that ideal tetrahedron.");
}

} // namespace vkt::native
