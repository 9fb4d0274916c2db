// Processes and the single-instance record.
#include "bindings/bindings.hpp"
#include "bindings/fs_text.hpp"
#include "system/instance_record.hpp"
#include "system/process_executable.hpp"
#include "system/processes.hpp"

namespace qv::bindings {

void register_system(py::module_& m) {
  m.def(
      "image_name",
      [](int pid) -> py::object {
        // The result lives outside the inner block so that the lookup runs without the GIL, while
        // py::none() and fs_decode, which make Python objects, run after the block's end has taken
        // it back.
        std::optional<std::string> name;
        {
          py::gil_scoped_release release;
          name = system::image_name(pid);
        }
        if (!name) return py::none();
        return fs_decode(*name);
      },
      py::arg("pid"), "The image name of a process, or None when it does not exist.");

  m.def(
      "is_running",
      [](int pid, py::handle name) {
        // The name is turned into a C++ string first, because reading a Python object needs the
        // GIL that the next line gives up.
        std::string image = fs_encode(name);
        py::gil_scoped_release release;
        return system::is_running(pid, image);
      },
      py::arg("pid"), py::arg("name"),
      "Whether process `pid` exists and has exactly this image name.");

  m.def(
      "kill_by_image_name",
      [](py::handle name) {
        // Keeps the GIL: the lookup watchdog calls it from a daemon thread, which
        // interpreter shutdown would stop inside the call if it gave the GIL up.
        return system::kill_by_image_name(fs_encode(name));
      },
      py::arg("name"),
      "Ends (SIGKILL) the current user's processes of this image name, but init, the "
      "caller and the processes it runs under; returns how many were signalled.");

  m.def(
      "executable_path",
      [](int pid) {
        // An exception thrown by the lookup leaves through the inner block, whose end takes the
        // GIL back before pybind11 turns the error into a Python one.
        std::string path;
        {
          py::gil_scoped_release release;
          path = system::executable_path(pid);
        }
        return fs_decode(path);
      },
      py::arg("pid"),
      "The absolute path of the program file that process `pid` runs; OSError "
      "(ProcessLookupError, PermissionError) when it can't be had.");

  m.def(
      "check_single_instance",
      [] {
        std::string current;
        bool already_running;
        {
          py::gil_scoped_release release;
          // Only AlreadyRunning becomes True; whatever else the check returns reaches Python as
          // False. The name comes back through the reference argument, so it is decoded further
          // down, once the GIL is held again.
          already_running =
              system::check_single_instance(current) == system::GuardResult::AlreadyRunning;
        }
        return py::make_tuple(already_running, fs_decode(current));
      },
      "(already_running, current_name): whether the recorded process still runs; "
      "otherwise records the current one.");

  m.def(
      "instance_record_path",
      [] {
        std::string path;
        {
          py::gil_scoped_release release;
          // Both calls stay inside the release, the folder first, since its result is the argument
          // of the second.
          path = system::instance_record_path(system::instance_record_folder());
        }
        return fs_decode(path);
      },
      "The path of the single-instance record; its folder is created when missing.");
}

}  // namespace qv::bindings
