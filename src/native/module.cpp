// vkt._native: the private extension behind the vkt package. It binds core routines that the
// package needs and that vktbindings does not expose (its names are fixed). Each feature
// group registers its functions from a file of its own.
#include "native.hpp"

#include "interrupt.hpp"

PYBIND11_MODULE(_native, m) {
    m.doc() = "Private compiled routines of the vkt package; use vkt instead.";
    vkt::bindings::register_interrupt_translator();
    vkt::native::register_arrays(m);
    vkt::native::register_filament(m);
    vkt::native::register_hypvol(m);
    vkt::native::register_limits(m);
    vkt::native::register_topology(m);
}
