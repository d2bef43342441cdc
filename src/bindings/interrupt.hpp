#pragma once
// Ctrl-C in calls that run without the GIL. Interruptible releases the GIL like
// py::gil_scoped_release and gives the call a cancellation token: the core's long loops and the
// pool threads poll it, and the calling thread, when it is the main thread, takes the GIL back
// every few milliseconds from inside those polls to run Python's signal handlers. When a
// handler raises (KeyboardInterrupt, say), the call unwinds with parallel::Cancelled, which the
// translator below turns back into the handler's exception. Use it as a call guard or as a
// scope in place of py::gil_scoped_release. A thread that holds a lock the call needs must not
// wait for the GIL (see object_lock.hpp).

#include <pybind11/pybind11.h>

#include "parallel/cancel.hpp"

#include <atomic>
#include <chrono>
#include <exception>

namespace vkt::bindings {

namespace py = pybind11;

namespace detail {

/// How often the main thread checks for signals during a call.
inline constexpr std::chrono::milliseconds signal_period{5};

/// The exception a signal handler raised during this thread's call, until the call unwinds.
inline thread_local PyObject *pending_interrupt = nullptr;

/// The identifier of the thread that runs Python's signal handlers (set when the module is
/// imported, by register_interrupt_translator).
inline std::atomic<unsigned long> main_thread_ident{0};

inline bool on_main_thread() {
    return PyThread_get_thread_ident() == main_thread_ident.load(std::memory_order_relaxed);
}

/// The token's check: runs the signal handlers with the GIL taken for the moment; true when
/// one raised, whose exception is kept for the call's end.
inline bool check_signals(void *) {
    const PyGILState_STATE gil = PyGILState_Ensure();
    bool raised = false;
    if (PyErr_CheckSignals() != 0) {
        Py_XDECREF(pending_interrupt);
        pending_interrupt = PyErr_GetRaisedException();
        raised = true;
    }
    PyGILState_Release(gil);
    return raised;
}

/// Raises the kept exception (KeyboardInterrupt when there is none) as the current Python
/// error. Needs the GIL.
inline void restore_interrupt() {
    if (pending_interrupt != nullptr) {
        PyErr_SetRaisedException(pending_interrupt); // steals the reference
        pending_interrupt = nullptr;
    } else {
        PyErr_SetNone(PyExc_KeyboardInterrupt);
    }
}

} // namespace detail

/// Releases the GIL for its life and makes the call interruptible (see above). Its destructor
/// takes the GIL back and raises the handler's exception when a signal handler raised although
/// the call ran to its end, so that the interrupt is never lost.
class Interruptible {
public:
    Interruptible()
        : token_(detail::on_main_thread() ? &detail::check_signals : nullptr, nullptr,
                 detail::signal_period),
          scope_(&token_), unwinding_(std::uncaught_exceptions()) {
        Py_CLEAR(detail::pending_interrupt); // left by a call that another error ended
        state_ = PyEval_SaveThread();
    }

    ~Interruptible() noexcept(false) {
        PyEval_RestoreThread(state_);
        if (detail::pending_interrupt == nullptr) {
            return;
        }
        if (std::uncaught_exceptions() > unwinding_) {
            if (!token_.cancelled()) {
                // Another error ends the call: it goes first, the interrupt is raised after.
                Py_CLEAR(detail::pending_interrupt);
                PyErr_SetInterrupt();
            }
            return; // parallel::Cancelled: the translator raises the kept exception
        }
        detail::restore_interrupt();
        throw py::error_already_set();
    }

    Interruptible(const Interruptible &) = delete;
    Interruptible &operator=(const Interruptible &) = delete;

private:
    parallel::CancelToken token_;
    parallel::CancelScope scope_;
    int unwinding_;
    PyThreadState *state_ = nullptr;
};

/// Turns parallel::Cancelled into the exception of the signal handler that stopped the call,
/// and notes which thread is the main one. Called when the module is imported.
inline void register_interrupt_translator() {
    detail::main_thread_ident.store(
        py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>(),
        std::memory_order_relaxed);
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) {
                std::rethrow_exception(p);
            }
        } catch (const parallel::Cancelled &) {
            detail::restore_interrupt();
        }
    });
}

} // namespace vkt::bindings
