#pragma once
// Shared pieces of the pybind11 module: one registration function per area,
// and the interrupt check that engine waits run between their sleeps.
#include <pybind11/pybind11.h>

#include "core/interrupt.hpp"

namespace qv::bindings {

namespace py = pybind11;

void register_errors(py::module_& m);
void register_desktop(py::module_& m);
void register_desktop_windows(py::module_& m);
void register_selectors(py::module_& m);
void register_system(py::module_& m);
void register_files(py::module_& m);
void register_input(py::module_& m);
void register_sheet(py::module_& m);
void register_file_commands(py::module_& m);
void register_web(py::module_& m);
void register_browser_processes(py::module_& m);
void register_programs(py::module_& m);
void register_credentials(py::module_& m);
void register_network_time(py::module_& m);
void register_http(py::module_& m);
void register_mail(py::module_& m);
void register_clipboard(py::module_& m);
void register_colour(py::module_& m);
void register_image(py::module_& m);

// Takes the GIL for a moment and raises core::Interrupted when a signal
// handler (Ctrl-C) has raised in Python; call engine waits with it while the
// GIL is released.
core::InterruptCheck python_interrupt_check();

}  // namespace qv::bindings
