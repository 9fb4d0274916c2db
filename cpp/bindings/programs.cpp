// Process queries, ending process trees, program start and the boot time.
#include <pybind11/stl.h>

#include <cstring>

#include "bindings/bindings.hpp"
#include "bindings/fs_text.hpp"
#include "core/errors.hpp"
#include "system/command_line.hpp"
#include "system/processes.hpp"
#include "system/program_start.hpp"

namespace qv::bindings {
namespace {

// Sorts a Python target into a pid or a name, and only the matching field is set; the other keeps
// its default. It reads Python objects, so callers run it before they release the GIL. An int too
// large for a C int fails in the cast.
system::ProcessTarget target_of(py::handle target) {
  system::ProcessTarget result;
  if (py::isinstance<py::int_>(target)) {
    result.pid = target.cast<int>();
  } else {
    result.name = fs_encode(target);
  }
  return result;
}

}  // namespace

void register_programs(py::module_& m) {
  m.def(
      "process_exists",
      [](py::handle target, int status) {
        auto query = target_of(target);
        py::gil_scoped_release release;
        // The number is cast to the enum without a range check, so the values in the docstring
        // have to stay in step with ProcessStatus.
        return !system::find_processes(query, static_cast<system::ProcessStatus>(status)).empty();
      },
      py::arg("target"), py::arg("status") = 0,
      "Whether a live process matches: `target` a pid (int) or an image name (str, "
      "whole, letter case ignored); `status` 0 any, 1 running, 2 suspended, 3 not "
      "responding, 4 unknown.");

  m.def(
      "find_processes",
      [](py::handle target, int status) {
        auto query = target_of(target);
        std::vector<int> pids;
        {
          // The pids gather in a C++ vector, which needs no GIL; pybind11 makes the Python list
          // from it after the return.
          py::gil_scoped_release release;
          for (const auto& p : system::find_processes(query, static_cast<system::ProcessStatus>(status)))
            pids.push_back(p.pid);
        }
        return pids;
      },
      py::arg("target"), py::arg("status") = 0, "The pids of the live processes that match.");

  m.def(
      "kill_process_tree",
      [](py::handle target) {
        auto query = target_of(target);
        // Refused before anything is signalled: to POSIX kill, 0 means the caller's own process
        // group and a negative number a group or every process it may reach.
        if (py::isinstance<py::int_>(target) && query.pid <= 0)
          throw core::InvalidArgument("a process id must be above 0");
        // An int of 0 has raised above, so this case is an empty name: it matches nothing, and 0
        // processes signalled is the answer.
        if (query.pid == 0 && query.name.empty()) return 0;
        py::gil_scoped_release release;
        return system::kill_process_tree(query);
      },
      py::arg("target"),
      "SIGKILL to every live match and every process below it; returns how many were "
      "signalled. Init, the caller and the processes it runs under are spared where they "
      "match a name; ValueError, nothing signalled, for a pid that names one of them.");

  // start_program splits its line with the same function, so this shows the argv that a program
  // would get.
  m.def(
      "split_command_line",
      [](const std::string& line) { return system::split_command_line(line); }, py::arg("line"),
      "The items of a command line by its quoting rules (docs/utility-module.md).");

  m.def(
      "start_program",
      [](const std::string& line, py::handle folder, int wait, int show,
         const std::vector<std::string>& env) {
        auto argv = system::split_command_line(line);
        // Later code relies on a first item: it is the program to start and the name put into the
        // error.
        if (argv.empty()) throw core::InvalidArgument("the command line names no program");
        std::string where = fs_encode(folder);
        auto check = python_interrupt_check();
        system::StartedProgram started;
        // The release lives inside the try block. When the start throws, unwinding takes the GIL
        // back before the handler runs, and the handler needs it to create Python objects.
        try {
          py::gil_scoped_release release;
          started = system::start_program(argv, where, static_cast<system::StartWait>(wait), check,
                                          show, env);
        } catch (const core::SystemError& e) {
          // The system's own error, the way its calls raise one: the code, its
          // message and the program (FileNotFoundError, PermissionError, ...).
          PyErr_SetObject(PyExc_OSError,
                          py::make_tuple(e.code(), std::strerror(e.code()), fs_decode(argv.front())).ptr());
          // Passes on the error just set. Python picks the OSError subclass from the code in the
          // tuple: on Linux 2 gives FileNotFoundError and 13 PermissionError.
          throw py::error_already_set();
        }
        return py::make_tuple(started.pid, started.exit_code);
      },
      py::arg("line"), py::arg("folder"), py::arg("wait"), py::arg("show") = 1,
      py::arg("env") = std::vector<std::string>{},
      "Starts the first item of `line` with the items as argv in `folder`; `wait` 0 "
      "none, 1 ready, 2 exit; `show` the first window's state (0 hidden, 3 maximized, "
      "2, 6, 7 minimized); `env` \"NAME=value\" entries added to the environment. "
      "Returns (pid, exit code).");

  m.def(
      "boot_time",
      [] {
        py::gil_scoped_release release;
        return system::boot_time();
      },
      "Seconds since the epoch at which the system started.");
}

}  // namespace qv::bindings
