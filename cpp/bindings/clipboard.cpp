// The clipboard: text, pictures and file lists over the X11 CLIPBOARD.
#include "bindings/bindings.hpp"
#include "bindings/fs_text.hpp"
#include "desktop/clipboard/commands.hpp"

namespace qv::bindings {

namespace clipboard = desktop::clipboard;

// Binds the clipboard commands to Python. Paths and bytes are copied into C++ strings while the
// GIL is held, then the engine call runs without it.
void register_clipboard(py::module_& m) {
  m.def(
      "get_text",
      [] {
        py::gil_scoped_release release;
        // Building the check needs no GIL; it takes the GIL itself each time the engine runs it.
        // The text becomes a Python str after the release guard has ended.
        return clipboard::get_text(python_interrupt_check());
      },
      "The clipboard's text; empty when it holds none or its owner failed five times.");

  m.def(
      "set_text",
      [](const std::string& text) {
        py::gil_scoped_release release;
        return clipboard::set_text(text, python_interrupt_check());
      },
      py::arg("text"), "Puts the text on the clipboard; False when five tries failed.");

  m.def(
      "save_image",
      [](py::handle path) {
        const std::string target = fs_encode(path);
        py::gil_scoped_release release;
        return clipboard::save_image(target, python_interrupt_check());
      },
      py::arg("path"), "Writes the clipboard's picture as a bitmap file; False when it holds none.");

  m.def(
      "set_image",
      [](py::handle path) {
        const std::string source = fs_encode(path);
        py::gil_scoped_release release;
        return clipboard::set_image(source);
      },
      py::arg("path"), "Puts the picture file on the clipboard as PNG and bitmap.");

  m.def(
      "set_files",
      [](const py::list& paths, const py::bytes& drop_header) {
        std::vector<std::string> items;
        for (py::handle item : paths) {
          // A number or a pathlib.Path raises TypeError here. A bad item anywhere in the list
          // leaves the clipboard alone, because set_files runs only after the loop.
          if (!py::isinstance<py::str>(item)) throw py::type_error("a file path must be a string");
          items.push_back(fs_encode(item));
        }
        // Copies by length, so NUL bytes inside the record survive.
        std::string header = drop_header;
        py::gil_scoped_release release;
        return clipboard::set_files(items, header);
      },
      py::arg("paths"), py::arg("drop_header"),
      "Puts the files on the clipboard as a URI list, the file managers' list and the file-drop record.");
}

}  // namespace qv::bindings
