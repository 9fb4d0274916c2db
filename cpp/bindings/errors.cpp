// Maps the engine's error kinds to the Python built-in kinds the commands
// promise. The texts pass through unchanged.
#include <Python.h>

#include "bindings/bindings.hpp"
#include "core/errors.hpp"

namespace qv::bindings {

void register_errors(py::module_&) {
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const core::Interrupted&) {
      // PyErr_CheckSignals left the pending exception set; keep it.
      if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    } catch (const core::InvalidArgument& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const core::NotFound& e) {
      PyErr_SetString(PyExc_LookupError, e.what());
    } catch (const core::Unsupported& e) {
      PyErr_SetString(PyExc_TypeError, e.what());
    } catch (const core::Timeout& e) {
      PyErr_SetString(PyExc_TimeoutError, e.what());
    } catch (const core::SystemError& e) {
      py::object err = py::reinterpret_steal<py::object>(
          PyObject_CallFunction(PyExc_OSError, "is", e.code(), e.what()));
      if (err) PyErr_SetObject(PyExc_OSError, err.ptr());
    } catch (const core::Error& e) {
      PyErr_SetString(PyExc_Exception, e.what());
    }
  });
}

core::InterruptCheck python_interrupt_check() {
  return [] {
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) throw core::Interrupted();
  };
}

}  // namespace qv::bindings
