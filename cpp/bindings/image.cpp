// Screen and window captures, templates and template matching. Pictures
// cross to Python as NumPy arrays that own the engine's pixel buffer: no
// pixel is copied on the way.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "bindings/bindings.hpp"
#include "image/area_capture.hpp"
#include "image/screen_capture.hpp"
#include "image/suppression.hpp"
#include "image/template_file.hpp"
#include "image/template_scores.hpp"
#include "image/template_search.hpp"

namespace qv::bindings {

namespace {

using Pixels = std::vector<std::uint8_t>;

// Hands the buffer to NumPy: the vector moves to the heap, a capsule owns it, and the array keeps
// the capsule as its base, so the pixels live as long as the array or a view of it. The vector
// must not be resized after data is taken. Needs the GIL.
py::array to_array(Pixels&& pixels, int height, int width, int channels) {
  auto holder = std::make_unique<Pixels>(std::move(pixels));
  std::uint8_t* data = holder->data();
  py::capsule owner(holder.get(), [](void* p) { delete static_cast<Pixels*>(p); });
  // Given up only once the capsule exists: if making the capsule throws, holder still frees the
  // pixels, and releasing earlier would leak them.
  holder.release();
  std::vector<py::ssize_t> shape{height, width};
  // Gray pictures get two dimensions, (rows, columns), and not a third of length 1.
  if (channels != 1) shape.push_back(channels);
  return py::array_t<std::uint8_t>(shape, data, owner);
}

// For captures, which are taken to have three channels: the buffer must hold height * width * 3
// bytes. load_template may give gray pixels and so calls the other overload with the picture's own
// channel count.
py::array to_array(core::Picture&& image) {
  const int h = image.height, w = image.width;
  return to_array(std::move(image.pixels), h, w, 3);
}

using Pixels8 = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>;

// A picture handed in from Python, kept alive while the engine reads it
// without the GIL.
struct PictureArg {
  // Either the caller's own array or a converted copy that nothing else owns. The view points into
  // it, so this reference must last as long as the view is read.
  Pixels8 array;
  core::PixelView view;
};

// Needs the GIL, so callers build their arguments before releasing it. An 8-bit array that is
// already contiguous is used in place; other layouts and element types are converted into a new
// array, with values cast and not refused.
PictureArg picture_arg(const py::handle& value, const char* what) {
  PictureArg arg{Pixels8::ensure(value), {}};
  if (!arg.array) {
    PyErr_Clear();
    throw py::type_error(std::string(what) + " must be an array of 8-bit pixels");
  }
  const auto ndim = arg.array.ndim();
  // Shape (480, 640) gives 1 channel, (480, 640, 3) gives 3, and (480, 640, 1) also passes as
  // gray. (480, 640, 4) gives 4, and any other number of dimensions gives 0; both are refused
  // below.
  const int channels = ndim == 2 ? 1 : ndim == 3 ? static_cast<int>(arg.array.shape(2)) : 0;
  if (channels != 1 && channels != 3) {
    throw py::value_error(std::string(what) +
                          " must be (rows, columns) gray or (rows, columns, 3) BGR pixels");
  }
  // NumPy puts rows first while the view takes the width first: (480, 640, 3) becomes width 640
  // and height 480. The c_style flag of Pixels8 is what makes the rows follow one another without
  // gaps.
  arg.view = core::packed_view(arg.array.data(), static_cast<int>(arg.array.shape(1)),
                               static_cast<int>(arg.array.shape(0)), channels);
  return arg;
}

}  // namespace

// The functions here read their arguments with the GIL held, let the engine work without it so
// that other Python threads can run, and make Python objects only once it is held again.
void register_image(py::module_& m) {
  m.def(
      "capture_screen",
      [](int x1, int y1, int x2, int y2, const std::optional<desktop::elements::Element>& shown_by) {
        core::Picture image;
        {
          py::gil_scoped_release nogil;
          // Corners become a position and a size: (10, 20) to (110, 70) is a width of 100 and a
          // height of 50.
          const desktop::Rect area{x1, y1, x2 - x1, y2 - y1};
          image = shown_by ? image::capture_element_screen_area(*shown_by, area) : image::capture_screen_area(area);
        }
        return to_array(std::move(image));
      },
      py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"), py::arg("shown_by") = py::none(),
      "BGR pixels (rows, columns, 3) of the screen from (x1, y1) to (x2, y2), both "
      "exclusive ends; black outside the screen. With shown_by, an element: of the screen "
      "that shows it, raising when its window is not shown");
  m.def(
      "capture_element",
      [](const desktop::elements::Element& e, std::optional<std::tuple<int, int, int, int>> part) {
        // Stays empty when part is None, which asks for the element's whole area.
        std::optional<desktop::Rect> r;
        if (part) {
          const auto [x, y, w, h] = *part;
          r = desktop::Rect{x, y, w, h};
        }
        core::Picture image;
        {
          py::gil_scoped_release nogil;
          image = image::capture_element_background(e, r);
        }
        return to_array(std::move(image));
      },
      py::arg("e"), py::arg("part"),
      "BGR pixels of the element's area, or of part (x, y, width, height) of it, read "
      "from the own contents of the window that shows it (its top-level window, or the "
      "window of the menu or popover it is in)");
  m.def(
      "capture_element_to_file",
      [](const desktop::elements::Element& e, const std::string& path, int x, int y, int width, int height) {
        // This body makes no Python object, so the call guard can release the GIL around all of
        // it; pybind11 converts the arguments before the guard and the result after it.
        return image::capture_element_to_file(e, path, x, y, width, height, python_interrupt_check());
      },
      py::arg("e"), py::arg("path"), py::arg("x"), py::arg("y"), py::arg("width"), py::arg("height"),
      py::call_guard<py::gil_scoped_release>());

  m.def(
      "load_template",
      [](const std::string& path, bool gray) -> py::object {
        std::optional<core::Picture> picture;
        {
          py::gil_scoped_release nogil;
          picture = image::load_template(path, gray);
        }
        // An undecodable file is an ordinary answer here, not an exception, so the caller has to
        // test for None.
        if (!picture) return py::none();
        const int h = picture->height, w = picture->width, c = picture->channels;
        return to_array(std::move(picture->pixels), h, w, c);
      },
      py::arg("path"), py::arg("gray"),
      "the picture in the file, gray (rows, columns) or BGR (rows, columns, 3); None when "
      "the file holds no picture the decoder knows");
  m.def(
      "contains",
      [](const py::object& area, const py::object& templ, double accuracy) {
        const PictureArg a = picture_arg(area, "the area");
        const PictureArg t = picture_arg(templ, "the template");
        // Declared after both arguments so that it is destroyed first: the GIL is back before the
        // arrays give up their references.
        py::gil_scoped_release nogil;
        return image::any_match_at_least(a.view, t.view, accuracy);
      },
      py::arg("area"), py::arg("template"), py::arg("accuracy"),
      "whether the template shows anywhere in the BGR area with a score of at least accuracy "
      "(a gray template is matched against the area's gray form)");
  m.def(
      "find",
      [](const py::object& area, const py::object& templ, double accuracy, int origin_x,
         int origin_y, int offset_x, int offset_y) {
        const PictureArg a = picture_arg(area, "the area");
        const PictureArg t = picture_arg(templ, "the template");
        std::vector<image::Point> points;
        {
          py::gil_scoped_release nogil;
          // With origin (100, 200) and offset (2, 3), a match at (5, 7) in the area gives x = 107
          // and y = 210.
          points = image::find_template(a.view, t.view, accuracy, {origin_x, origin_y},
                                        {offset_x, offset_y});
        }
        py::list out;
        for (const auto& p : points) {
          py::dict d;
          d["x"] = p.x;
          d["y"] = p.y;
          out.append(std::move(d));
        }
        return out;
      },
      py::arg("area"), py::arg("template"), py::arg("accuracy"), py::arg("origin_x"),
      py::arg("origin_y"), py::arg("offset_x"), py::arg("offset_y"),
      "one point {\"x\", \"y\"} per appearance of the template: origin + its top-left pixel "
      "+ offset, top to bottom, then left to right");
  m.def(
      "suppress",
      [](py::array_t<int, py::array::c_style | py::array::forcecast> xs,
         py::array_t<int, py::array::c_style | py::array::forcecast> ys,
         py::array_t<double, py::array::c_style | py::array::forcecast> scores, int width,
         int height, double score_threshold) {
        const auto n = static_cast<std::size_t>(xs.size());
        // One length n is used for all three buffers below, so a shorter column would be read past
        // its end; three xs with two scores raise ValueError here.
        if (xs.ndim() != 1 || static_cast<std::size_t>(ys.size()) != n ||
            static_cast<std::size_t>(scores.size()) != n) {
          throw py::value_error("xs, ys and scores must be flat and of one length");
        }
        // The columns point into the arrays' own memory without a copy; the lambda's parameters
        // keep those arrays alive until the call ends.
        const image::BoxColumns boxes{{xs.data(), n}, {ys.data(), n}, {scores.data(), n}};
        py::gil_scoped_release nogil;
        return image::suppress_overlaps(boxes, width, height, score_threshold);
      },
      py::arg("xs"), py::arg("ys"), py::arg("scores"), py::arg("width"), py::arg("height"),
      py::arg("score_threshold"),
      "indices of the boxes kept by non-maximum suppression at overlap 0 (boxes of one size)");
}

}  // namespace qv::bindings
