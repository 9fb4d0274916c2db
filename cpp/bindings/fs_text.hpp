#pragma once
// Text that is really OS bytes (paths, process names) crosses to and from
// Python the way os.fsencode/os.fsdecode carry it, so bytes that are not
// UTF-8 survive the trip instead of raising UnicodeError.
#include <Python.h>

#include <string>

#include "bindings/bindings.hpp"

namespace qv::bindings {

// str, bytes or os.PathLike to the bytes the OS sees. Needs the GIL.
inline std::string fs_encode(py::handle value) {
  PyObject* bytes = nullptr;
  if (!PyUnicode_FSConverter(value.ptr(), &bytes)) throw py::error_already_set();
  auto owned = py::reinterpret_steal<py::bytes>(bytes);
  return std::string(PyBytes_AS_STRING(owned.ptr()),
                     static_cast<std::size_t>(PyBytes_GET_SIZE(owned.ptr())));
}

// OS bytes to str, undecodable bytes as surrogate escapes. Needs the GIL.
inline py::str fs_decode(const std::string& value) {
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(value.data(),
                                                    static_cast<Py_ssize_t>(value.size()));
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

}  // namespace qv::bindings
