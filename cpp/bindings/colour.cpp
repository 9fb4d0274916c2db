// Colour texts, colour searches over captured pictures (NumPy arrays of
// blue, green, red) and screenshots.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bindings/bindings.hpp"
#include "colour/colour_bias.hpp"
#include "colour/colour_pattern.hpp"
#include "colour/colour_search.hpp"
#include "colour/screenshot.hpp"
#include "core/errors.hpp"

namespace qv::bindings {
namespace {

// Without forcecast: a picture of another element type is refused rather
// than quietly converted.
using Picture = py::array_t<std::uint8_t, 0>;

// Passes NumPy pictures to the colour engine and its answers back to Python. view_of describes the
// array's own memory without copying it, so a view is good only while the array lives; the picture
// argument keeps it alive through a search. Names and shapes are turned into C++ values first, the
// search runs without the GIL, and result arrays or tuples are built once it is held again.
core::PixelView view_of(const Picture& picture) {
  // The axis count is tested first, since a picture with fewer axes has no shape(2) to read.
  // Pictures with four channels pass too.
  if (picture.ndim() != 3 || picture.shape(2) < 3) {
    throw core::InvalidArgument("the picture is not rows x columns x 3 (blue, green, red)");
  }
  core::PixelView v;
  v.data = picture.data();
  v.height = static_cast<int>(picture.shape(0));
  v.width = static_cast<int>(picture.shape(1));
  v.channels = static_cast<int>(picture.shape(2));
  // Strides are bytes and need not follow from the shape. Cutting a 100-column, four-channel
  // picture to its first three channels leaves a row stride of 400 and a pixel stride of 4, while
  // channels is 3.
  v.row_stride = picture.strides(0);
  v.pixel_stride = picture.strides(1);
  v.channel_stride = picture.strides(2);
  return v;
}

py::array_t<std::uint8_t> channel_array(const std::array<std::uint8_t, 3>& values) {
  py::array_t<std::uint8_t> out(3);
  auto m = out.mutable_unchecked<1>();
  for (int i = 0; i < 3; ++i) m(i) = values[i];
  return out;
}

}  // namespace

void register_colour(py::module_& m) {
  m.def(
      "colour_bounds",
      [](const std::string& text) {
        const colour::ChannelRange r = colour::read_colour_bias(text);
        return py::make_tuple(channel_array(r.lower), channel_array(r.upper));
      },
      py::arg("text"), "(lower, upper): uint8 arrays of blue, green, red");

  m.def(
      "find_colours",
      [](const Picture& picture, const std::string& colours,
         const std::vector<std::string>& order_names, std::int64_t origin_x,
         std::int64_t origin_y) -> py::object {
        std::vector<colour::SearchOrder> orders;
        for (const auto& name : order_names) orders.push_back(colour::search_order(name));
        const core::PixelView view = view_of(picture);
        colour::ColourHits hits;
        {
          py::gil_scoped_release unlocked;
          hits = colour::find_colours(view, colours, orders, colour::Point{origin_x, origin_y});
        }
        if (!hits.found) return py::none();
        // One row per match, x before y: matches at (5, 7) and (9, 1) give [[5, 7], [9, 1]].
        py::array_t<std::int64_t> out({static_cast<py::ssize_t>(hits.points.size()),
                                       static_cast<py::ssize_t>(2)});
        auto o = out.mutable_unchecked<2>();
        for (std::size_t i = 0; i < hits.points.size(); ++i) {
          o(i, 0) = hits.points[i].x;
          o(i, 1) = hits.points[i].y;
        }
        return out;
      },
      py::arg("picture"), py::arg("colours"), py::arg("orders"), py::arg("origin_x"),
      py::arg("origin_y"),
      "None when nothing matches; else an int64 array of [x, y]: every match with \"all\", "
      "one pick per order otherwise");

  m.def(
      "find_colour_pattern",
      [](const Picture& picture, const std::string& description, double accuracy,
         std::int64_t origin_x, std::int64_t origin_y) -> py::object {
        // NaN compares false with every number, so it is refused before the search. The text is
        // the one Python's int() gives for NaN, and InvalidArgument reaches Python as ValueError.
        if (std::isnan(accuracy)) {
          throw core::InvalidArgument("cannot convert float NaN to integer");
        }
        const core::PixelView view = view_of(picture);
        std::optional<colour::Point> found;
        {
          py::gil_scoped_release unlocked;
          found = colour::find_colour_pattern(view, description, accuracy,
                                              colour::Point{origin_x, origin_y});
        }
        if (!found) return py::none();
        return py::make_tuple(found->x, found->y);
      },
      py::arg("picture"), py::arg("description"), py::arg("accuracy"), py::arg("origin_x"),
      py::arg("origin_y"), "(x, y) of the best-confirmed anchor, or None");

  m.def(
      "save_screenshot",
      [](const std::string& path, std::optional<std::tuple<long, long, long, long>> box,
         const std::vector<unsigned long>& overlays) {
        std::optional<colour::Box> b;
        // None leaves b empty, which stands for the whole screen.
        if (box) {
          b = colour::Box{std::get<0>(*box), std::get<1>(*box), std::get<2>(*box),
                          std::get<3>(*box)};
        }
        // The call guard keeps the GIL released for the whole body, so only C++ values may be used
        // here; pybind11 has converted the arguments beforehand.
        colour::save_screenshot(path, b, overlays, python_interrupt_check());
      },
      py::arg("path"), py::arg("box"), py::arg("overlays"), py::call_guard<py::gil_scoped_release>(),
      "the screen, or the box (left, top, right, bottom) of it, saved to path without the "
      "overlay windows");
}

}  // namespace qv::bindings
