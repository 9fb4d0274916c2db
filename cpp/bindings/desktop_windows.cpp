// Window actions, the screen and overlays. The Element type is bound in
// desktop.cpp; pybind11 finds it here at run time.
#include <pybind11/stl.h>

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "bindings/bindings.hpp"
#include "desktop/elements/windows.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/shape.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::bindings {
namespace {

// `call`'s answer (True for none) where no other thread holds the display
// connection; None, with nothing done, where one does.
template <class Call>
py::object if_display_free(Call&& call) {
  const desktop::x11::DisplayLock held(std::try_to_lock);
  if (!held.owns()) return py::none();
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    return py::bool_(true);
  } else {
    return py::cast(call());
  }
}

}  // namespace

void register_desktop_windows(py::module_& m) {
  using release = py::call_guard<py::gil_scoped_release>;
  using desktop::elements::Element;

  // The calls that wait as long as the script asks, or for a busy window
  // manager, end on Ctrl-C.
  m.def(
      "set_active",
      [](const Element& e, double wait) {
        return desktop::elements::set_active(e, wait, python_interrupt_check());
      },
      py::arg("e"), py::arg("wait"), release());
  m.def(
      "show", [](const Element& e) { return desktop::elements::show(e, python_interrupt_check()); },
      py::arg("e"), release());
  m.def("hide", &desktop::elements::hide, py::arg("e"), release());
  m.def(
      "maximize", [](const Element& e) { return desktop::elements::maximize(e, python_interrupt_check()); },
      py::arg("e"), release());
  m.def(
      "minimize", [](const Element& e) { return desktop::elements::minimize(e, python_interrupt_check()); },
      py::arg("e"), release());
  m.def(
      "restore", [](const Element& e) { return desktop::elements::restore(e, python_interrupt_check()); },
      py::arg("e"), release());
  m.def("is_maximized", &desktop::elements::is_maximized, py::arg("e"), release());
  m.def("is_minimized", &desktop::elements::is_minimized, py::arg("e"), release());
  m.def("is_topmost", &desktop::elements::is_topmost, py::arg("e"), release());
  m.def("is_managed", &desktop::elements::is_managed, py::arg("e"), release());
  m.def(
      "set_topmost",
      [](const Element& e, bool topmost, double wait) {
        return desktop::elements::set_topmost(e, topmost, wait, python_interrupt_check());
      },
      py::arg("e"), py::arg("topmost"), py::arg("wait"), release());
  m.def(
      "move",
      [](const Element& e, int x, int y, double wait) {
        return desktop::elements::move(e, x, y, wait, python_interrupt_check());
      },
      py::arg("e"), py::arg("x"), py::arg("y"), py::arg("wait"), release());
  m.def(
      "resize",
      [](const Element& e, int width, int height, double wait) {
        return desktop::elements::resize(e, width, height, wait, python_interrupt_check());
      },
      py::arg("e"), py::arg("width"), py::arg("height"), py::arg("wait"), release());
  m.def("close", &desktop::elements::close, py::arg("e"), release());

  m.def(
      "scale_factor",
      [] {
        // Physical over logical width. An X11 client is never handed scaled
        // coordinates: it reads the server's own pixels, so both widths are
        // the screen's and the ratio is 1. Toolkits on a scaled screen count
        // in logical pixels of their own; the engine gives their elements in
        // the screen's pixels by each window's scale (frame_geometry.hpp),
        // so no command needs a factor. Reading the screen still raises
        // when there is no display.
        (void)desktop::x11::screen_size();
        return 1.0;
      },
      release());

  // These keep the GIL: the status line calls them from a daemon thread, and a
  // daemon thread that gives the GIL up can be stopped by interpreter shutdown
  // inside the call, which aborts the process. The calls are short. So they
  // never wait for the display connection either: the thread that holds it
  // may be waiting for the GIL (a Ctrl-C check while a click waits for
  // another script's turn at the pointer). Each does nothing and answers
  // None while another thread holds the connection; the status line tries
  // again a moment later, without the GIL.
  m.def("make_click_through", [](desktop::WindowId xid) {
    return if_display_free([&] { desktop::x11::make_click_through(xid); });
  }, py::arg("xid"));
  m.def("draw_offscreen", [](desktop::WindowId xid) {
    return if_display_free([&] { return desktop::x11::draw_offscreen(xid); });
  }, py::arg("xid"));
  m.def("show_nothing", [](desktop::WindowId xid) {
    return if_display_free([&] { desktop::x11::show_nothing(xid); });
  }, py::arg("xid"));
  // The background as Tk's winfo_rgb gives it: 16 bits a channel.
  m.def(
      "show_ink",
      [](desktop::WindowId target, desktop::WindowId drawn, std::tuple<int, int, int> rgb16) {
        const auto [r, g, b] = rgb16;
        const desktop::x11::Rgb background{static_cast<std::uint8_t>((r >> 8) & 0xff),
                                           static_cast<std::uint8_t>((g >> 8) & 0xff),
                                           static_cast<std::uint8_t>((b >> 8) & 0xff)};
        return if_display_free([&] { return desktop::x11::show_ink(target, drawn, background); });
      },
      py::arg("target"), py::arg("drawn"), py::arg("background"));
  m.def("window_exists", &desktop::x11::window_exists, py::arg("xid"), release());
  m.def("client_windows", [] {
    std::vector<desktop::x11::ClientWindow> windows;
    {
      py::gil_scoped_release unlocked;
      windows = desktop::x11::client_windows();
    }
    py::list out;
    for (const auto& w : windows) {
      py::dict d;
      d["id"] = w.id;
      d["pid"] = w.pid;
      d["title"] = w.title;
      d["wm_class"] = w.wm_class;
      d["rect"] = py::make_tuple(w.rect.left, w.rect.top, w.rect.width, w.rect.height);
      d["mapped"] = w.mapped;
      out.append(std::move(d));
    }
    return out;
  });
}

}  // namespace qv::bindings
