// Files, folders, paths, texts and archives for the File and Path commands.
// Paths cross as the OS sees them (os.fsencode / os.fsdecode), so names that
// are not UTF-8 survive; the engine refuses a NUL byte itself.
#include <Python.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bindings/bindings.hpp"
#include "bindings/fs_text.hpp"
#include "files/archives.hpp"
#include "files/fault_hook.hpp"
#include "files/file_contents.hpp"
#include "files/file_ops.hpp"
#include "files/file_search.hpp"
#include "files/folder_listing.hpp"
#include "files/folder_size.hpp"
#include "files/in_place_write.hpp"
#include "files/path_facts.hpp"
#include "files/path_rules.hpp"
#include "files/picture_size.hpp"
#include "files/rename_no_replace.hpp"
#include "files/tree_copy.hpp"

namespace qv::bindings {
namespace {

// str or bytes to OS bytes; unlike fs_encode a NUL byte passes, for the
// engine to answer as the command promises. Needs the GIL.
std::string os_path(py::handle value) {
  // Bytes are taken as they are, by length, so a NUL inside does not cut the path short.
  if (PyBytes_Check(value.ptr()))
    return std::string(PyBytes_AS_STRING(value.ptr()),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(value.ptr())));
  auto bytes = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(value.ptr()));
  if (!bytes) throw py::error_already_set();
  return std::string(PyBytes_AS_STRING(bytes.ptr()),
                     static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.ptr())));
}

// Keeps the order of the values. Callers must pass a list or tuple of paths: a lone str is a
// sequence too, and "ab" would become the two paths "a" and "b".
std::vector<std::string> os_paths(const py::sequence& values) {
  std::vector<std::string> paths;
  for (const auto& value : values) paths.push_back(os_path(value));
  return paths;
}

py::list os_texts(const std::vector<std::string>& paths) {
  py::list list;
  for (const auto& path : paths) list.append(fs_decode(path));
  return list;
}

// Serves search results: each path is decoded straight from its view in the PathList, without a
// std::string in between.
py::list os_texts(const files::PathList& paths) {
  // The list is created at full length with empty slots, so it must not be handed to other Python
  // code until the loop has filled every one.
  py::list list(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string_view path = paths[i];
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
    // Leaving early is fine for the list: freeing it skips the slots that are still empty.
    if (!text) throw py::error_already_set();
    // Takes over the reference to text, so there must be no release of it here. It also does not
    // drop an earlier item, which is right only because the slot is still empty.
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), text);
  }
  return list;
}

using release = py::gil_scoped_release;

// The caller's own choices for a tree copy, as Python callables (None for
// the engine's own). The engine calls them without the GIL.
files::TreeCopyHooks tree_copy_hooks(py::object ignore, py::object copy_function) {
  // A hook left unset tells the engine to use its own behaviour, so None from Python sets nothing
  // below.
  files::TreeCopyHooks hooks;
  // The callables are released under the GIL, whichever thread drops the last copy.
  auto held = [](py::object callable) {
    // Copying a hook then only raises the shared_ptr's own count. Capturing the py::object itself
    // would change Python's reference count on each copy, which is not allowed without the GIL.
    return std::shared_ptr<py::object>(new py::object(std::move(callable)), [](py::object* owned) {
      py::gil_scoped_acquire gil;
      delete owned;
    });
  };
  if (!ignore.is_none()) {
    hooks.ignore = [callable = held(std::move(ignore))](const std::string& folder,
                                                        const std::vector<std::string>& names) {
      py::gil_scoped_acquire gil;
      // An exception raised by the callable, OSError included, is not translated here as it is for
      // copy_function; it leaves as the Python error it is.
      const py::object skipped = (*callable)(fs_decode(folder), os_texts(names));
      std::vector<std::string> out;
      // Accepts any iterable of str or bytes, such as a set or a list. A callable that returns
      // None raises TypeError, so "nothing to skip" must be an empty collection.
      for (const auto& name : skipped) out.push_back(os_path(name));
      return out;
    };
  }
  if (!copy_function.is_none()) {
    hooks.copy = [callable = held(std::move(copy_function))](const std::string& source, const std::string& target) {
      py::gil_scoped_acquire gil;
      try {
        (*callable)(fs_decode(source), fs_decode(target));
      } catch (py::error_already_set& error) {
        // A refusal of the system fails this entry only, as the engine's own copy does.
        if (!error.matches(PyExc_OSError)) throw;
        // OSError made with a single argument has None as its errno, which would not cast to int,
        // so it is passed on as 0.
        const py::object code = error.value().attr("errno");
        // The code and text are copied out of the Python error while the GIL is held. OSError(28,
        // "No space left on device") becomes code 28 with the text "[Errno 28] No space left on
        // device".
        throw core::SystemError(code.is_none() ? 0 : code.cast<int>(), py::str(error.value()).cast<std::string>());
      }
    };
  }
  return hooks;
}

// The calls here that release the GIL first copy the path into a C++ string, because a py::handle
// may not be read afterwards. base_name, extension and parent_path turn their answer into Python
// text in the same expression, so they keep the GIL throughout.
void register_facts(py::module_& m) {
  m.def(
      "path_kind",
      [](py::handle path) {
        const std::string p = os_path(path);
        release unlocked;
        return std::string(files::kind_name(files::kind_of(p)));
      },
      py::arg("path"), "\"file\", \"folder\", \"other\" or \"missing\" (links followed).");
  m.def(
      "base_name",
      [](py::handle path, bool with_extension) {
        const std::string name = files::base_name(os_path(path));
        // The extension is taken off the last part only, so a dot in a folder's name, as in
        // "/a.d/file", plays no role.
        return fs_decode(with_extension ? name : files::strip_last_extension(name));
      },
      py::arg("path"), py::arg("with_extension"));
  m.def(
      "extension", [](py::handle path) { return fs_decode(files::extension(os_path(path))); },
      py::arg("path"));
  m.def(
      "parent_path", [](py::handle path) { return fs_decode(files::split(os_path(path)).first); },
      py::arg("path"), "The folder part of a path: the head of its split at the last \"/\".");
  m.def(
      "file_size",
      [](py::handle path) {
        const std::string p = os_path(path);
        release unlocked;
        return files::file_size(p);
      },
      py::arg("path"));
  m.def(
      "picture_size",
      [](py::handle path) {
        const std::string p = os_path(path);
        release unlocked;
        return files::picture_size(p);
      },
      py::arg("path"), "(width, height) of a picture file.");
}

// Functions that answer with a list declare the result outside an inner block, so that the GIL is
// back before os_texts builds Python objects. folder_size can stay released to its end, since
// pybind11 converts its answer after the lambda has returned.
void register_folders(py::module_& m) {
  m.def(
      "list_folder",
      [](py::handle folder, const std::string& which, bool with_path) {
        const std::string f = os_path(folder);
        const files::Listing listing = files::listing_from_name(which);
        std::vector<std::string> entries;
        {
          release unlocked;
          entries = files::list_folder(f, listing, with_path);
        }
        return os_texts(entries);
      },
      py::arg("folder"), py::arg("which"), py::arg("with_path"));
  m.def(
      "search_tree",
      [](py::handle top, py::handle pattern) {
        const std::string t = os_path(top), p = os_path(pattern);
        files::PathList found;
        {
          release unlocked;
          // The check lets Ctrl-C end a long walk; the paths found so far are then dropped and
          // KeyboardInterrupt is raised.
          found = files::search_tree(t, p, python_interrupt_check());
        }
        return os_texts(found);
      },
      py::arg("top"), py::arg("pattern"));
  m.def(
      "expand_pattern",
      [](py::handle pattern) {
        const std::string p = os_path(pattern);
        std::vector<std::string> found;
        {
          release unlocked;
          found = files::expand_pattern(p);
        }
        return os_texts(found);
      },
      py::arg("pattern"));
  m.def(
      "folder_size",
      [](py::handle top) {
        const std::string t = os_path(top);
        release unlocked;
        return files::folder_size(t, python_interrupt_check());
      },
      py::arg("top"));
}

// Each function here encodes all its paths before it calls the engine, so a second path that
// cannot be encoded raises while the disk is still unchanged. Those that return nothing report
// failure only by raising.
void register_changes(py::module_& m) {
  m.def(
      "create_folders",
      [](py::handle path, bool exist_ok) {
        const std::string p = os_path(path);
        release unlocked;
        files::create_folders(p, exist_ok);
      },
      py::arg("path"), py::arg("exist_ok") = false);
  m.def(
      "delete_file",
      [](py::handle path) {
        const std::string p = os_path(path);
        release unlocked;
        files::delete_file(p);
      },
      py::arg("path"));
  m.def(
      "delete_tree",
      [](py::handle path) {
        const std::string p = os_path(path);
        release unlocked;
        files::delete_tree(p);
      },
      py::arg("path"));
  m.def(
      "rename_no_replace",
      [](py::handle from, py::handle to) {
        const std::string f = os_path(from), t = os_path(to);
        release unlocked;
        files::rename_no_replace(f, t);
      },
      py::arg("source"), py::arg("target"));
  m.def(
      "copy_file",
      [](py::handle source, py::handle target, bool with_times) {
        const std::string s = os_path(source), t = os_path(target);
        release unlocked;
        files::copy_file(s, t, with_times);
      },
      py::arg("source"), py::arg("target"), py::arg("with_times"));
  m.def(
      "copy_tree",
      [](py::handle source, py::handle target, bool overwrite, bool move, py::object ignore,
         py::object copy_function) {
        const std::string s = os_path(source), t = os_path(target);
        // Must come before the release, as it takes over references to Python callables. Being
        // declared before the guard, the hooks are also destroyed after it, when the GIL is held
        // again.
        const files::TreeCopyHooks hooks = tree_copy_hooks(std::move(ignore), std::move(copy_function));
        release unlocked;
        files::copy_tree(s, t, overwrite, move, python_interrupt_check(), hooks);
      },
      py::arg("source"), py::arg("target"), py::arg("overwrite"), py::arg("move"), py::arg("ignore") = py::none(),
      py::arg("copy_function") = py::none(),
      "`ignore(folder, names)` gives the names of the folder's entries to leave alone; "
      "`copy_function(source, target)` copies one file. An OSError of copy_function is a "
      "failure of that entry; any other error leaves the copy at once.");
  m.def(
      "move_into",
      [](py::handle source, py::handle target, bool overwrite, py::object copy_function) -> py::object {
        const std::string s = os_path(source), t = os_path(target);
        // move_into offers no ignore callable, so that hook stays unset and only the copy function
        // can be replaced.
        const files::TreeCopyHooks hooks = tree_copy_hooks(py::none(), std::move(copy_function));
        std::string moved;
        {
          release unlocked;
          moved = files::move_into(s, t, overwrite, python_interrupt_check(), hooks);
        }
        // An empty string is how the engine says that source and target are one folder. Python
        // gets None for it rather than an empty path.
        if (moved.empty()) return py::none();
        return fs_decode(moved);
      },
      py::arg("source"), py::arg("target"), py::arg("overwrite"), py::arg("copy_function") = py::none(),
      "The path the source has now; None when source and target are one folder.");
  m.def(
      "names_clash",
      [](py::handle source, py::handle target, const py::sequence& source_names,
         const py::sequence& target_names) {
        const std::string s = os_path(source), t = os_path(target);
        // Both name lists are copied in full up front, because the comparison runs without the GIL
        // and could not read the Python sequences.
        const auto a = os_paths(source_names), b = os_paths(target_names);
        release unlocked;
        return files::names_clash(s, t, a, b);
      },
      py::arg("source"), py::arg("target"), py::arg("source_names"), py::arg("target_names"));
}

void register_contents(py::module_& m) {
  m.def(
      "read_file",
      [](py::handle path) {
        const std::string p = os_path(path);
        std::string data;
        {
          release unlocked;
          data = files::read_file(p);
        }
        // Copies the data by length, so NUL bytes are kept. The whole file is in memory twice
        // until the lambda returns, which counts for large files.
        return py::bytes(data);
      },
      py::arg("path"));
  m.def(
      "replace_file",
      [](py::handle path, const py::bytes& data) {
        const std::string p = os_path(path);
        // The engine works on this copy, so the caller's bytes object is not needed once the GIL
        // is released.
        std::string d = data;
        auto check = python_interrupt_check();
        release unlocked;
        files::replace_file(p, d, check);
      },
      py::arg("path"), py::arg("data"));
  m.def(
      "put_back_interrupted_rewrite",
      [](py::handle path) {
        const std::string p = os_path(path);
        auto check = python_interrupt_check();
        release unlocked;
        files::put_back_interrupted_rewrite(p, check);
      },
      py::arg("path"));
  m.def(
      "append_file",
      [](py::handle path, const py::bytes& data, std::size_t bom_length) {
        const std::string p = os_path(path);
        std::string d = data;
        auto check = python_interrupt_check();
        release unlocked;
        // 0666 is octal, so its leading zero matters: without it the value would be decimal 666.
        // Python cannot choose it, whereas bom_length is 0 unless the caller gives one.
        files::append_file(p, d, bom_length, 0666, check);
      },
      py::arg("path"), py::arg("data"), py::arg("bom_length") = 0);
}

void register_archives(py::module_& m) {
  // Bound without a wrapper or a guard, so it runs with the GIL held. Its arguments are plain
  // texts and values, not OS paths, and do not pass through os_path.
  m.def("pack_arguments", &files::pack_arguments, py::arg("suffix"), py::arg("level"),
        py::arg("password"));
  m.def(
      "compress",
      [](py::handle program, const py::sequence& sources, py::handle archive,
         const std::string& level, const std::string& password) {
        const std::string prog = os_path(program), a = os_path(archive);
        const auto s = os_paths(sources);
        release unlocked;
        return files::compress(prog, s, a, level, password, python_interrupt_check());
      },
      py::arg("program"), py::arg("sources"), py::arg("archive"), py::arg("level"),
      py::arg("password"));
  m.def(
      "test_archive",
      [](py::handle program, py::handle archive, const std::string& password) {
        const std::string prog = os_path(program), a = os_path(archive);
        release unlocked;
        // Has no answer: Python gets None when the engine returns and an exception when it throws.
        files::test_archive(prog, a, password, python_interrupt_check());
      },
      py::arg("program"), py::arg("archive"), py::arg("password"));
  m.def(
      "extract_archive",
      [](py::handle program, py::handle archive, py::handle folder, const std::string& password) {
        const std::string prog = os_path(program), a = os_path(archive), f = os_path(folder);
        std::vector<std::string> found;
        {
          release unlocked;
          // The paths found are collected in C++ and decoded only after the block, so names that
          // are not UTF-8 reach Python as os.fsdecode would give them.
          found = files::extract_archive(prog, a, f, password, python_interrupt_check());
        }
        return os_texts(found);
      },
      py::arg("program"), py::arg("archive"), py::arg("folder"), py::arg("password"));
}

// These decode the engine's answer in the same expression that asks for it, so the GIL stays held
// for the whole call.
void register_paths(py::module_& m) {
  m.def("current_folder", [] { return fs_decode(files::current_folder()); });
  m.def(
      "absolute_path", [](py::handle path) { return fs_decode(files::absolute(os_path(path))); },
      py::arg("path"));
  m.def(
      "merge_paths", [](const py::sequence& parts) { return fs_decode(files::merge(os_paths(parts))); },
      py::arg("parts"));
}

void register_fault_hook(py::module_& m) {
  m.def(
      "_inject_failure",
      [](const std::string& op, py::handle target, int err) {
        // The target goes through os_path like the commands' own paths, so a test can name it as
        // str or bytes and the engine gets the same bytes a command would pass.
        files::inject_failure(files::file_op_from_name(op), os_path(target), err);
      },
      py::arg("op"), py::arg("target"), py::arg("errno"),
      "For tests: the file layer's `op` (\"unlink\", \"rmdir\", \"rename\", \"mkdir\", "
      "\"write\", \"read\", \"list\") on `target` (a path or a last name) fails with `errno`.");
  m.def("_clear_injected_failures", &files::clear_injected_failures);
}

}  // namespace

// The groups can be registered in any order, since none binds a type that another needs. They
// share one module, so giving a function a name already used in another group adds an overload to
// it instead of replacing it.
void register_file_commands(py::module_& m) {
  register_facts(m);
  register_folders(m);
  register_changes(m);
  register_contents(m);
  register_archives(m);
  register_paths(m);
  register_fault_hook(m);
}

}  // namespace qv::bindings
