// The browser link: the plugin channel, JSON values between Python and the
// wire, the browser's files and main window, and the page capture.
#include <pybind11/stl.h>

#include <memory>

#include "bindings/bindings.hpp"
#include "core/bounded_json.hpp"
#include "core/read_all.hpp"
#include "core/unique_fd.hpp"
#include "web/browser_locations.hpp"
#include "web/browser_window.hpp"
#include "web/curve_keys.hpp"
#include "web/native_host_setup.hpp"
#include "web/page_shot.hpp"
#include "web/plugin_channel.hpp"
#include "web/plugin_settings.hpp"
#include "web/profile_files.hpp"
#include "web/start_address.hpp"
#include "web/wire_json.hpp"

#include <fcntl.h>

namespace qv::bindings {
namespace {

using web::Json;

// A command nested as deeply as the replies may be, no deeper: the walks of
// the value (here, and the encoding after it) recurse once per level.
Json to_json(py::handle value, int depth = 0) {
  // Picks the JSON type by testing the Python type in a fixed order. The bool test must precede
  // the int test: Python's bool is a subclass of int, so True would otherwise go out as 1.
  if (value.is_none()) return nullptr;
  if (py::isinstance<py::bool_>(value)) return value.cast<bool>();
  if (py::isinstance<py::int_>(value)) {
    try {
      // The signed type is tried first, and the unsigned one only takes what does not fit.
      // 9223372036854775808 (2^63) fails here and passes below; 2^64, or anything under -2^63,
      // fails both, and the second cast_error leaves the function.
      return value.cast<long long>();
    } catch (const py::cast_error&) {
      return value.cast<unsigned long long>();
    }
  }
  if (py::isinstance<py::float_>(value)) return value.cast<double>();
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  const bool nests = py::isinstance<py::dict>(value) || py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value);
  // The outermost container has depth 0, so exactly kJsonDepthLimit containers may nest and the
  // next one is refused; a plain value at that depth still passes. This also ends the recursion
  // for a list or dict that contains itself.
  if (nests && depth >= core::kJsonDepthLimit)
    throw py::value_error("the command nests deeper than " + std::to_string(core::kJsonDepthLimit) + " levels");
  if (py::isinstance<py::dict>(value)) {
    Json out = Json::object();
    for (auto item : value.cast<py::dict>()) {
      // A key of another type is refused rather than converted, so 1 does not silently become "1"
      // and collide with a real "1" key.
      if (!py::isinstance<py::str>(item.first))
        throw py::type_error("keys must be str, not " + std::string(py::str(item.first.get_type().attr("__name__"))));
      out[item.first.cast<std::string>()] = to_json(item.second, depth + 1);
    }
    return out;
  }
  // Tuples and lists both become arrays, so a tuple that makes the round trip through to_python
  // comes back as a list.
  if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
    Json out = Json::array();
    for (auto item : value) out.push_back(to_json(item, depth + 1));
    return out;
  }
  throw py::type_error("Object of type " + std::string(py::str(value.get_type().attr("__name__"))) +
                       " is not JSON serializable");
}

// Builds Python objects at every step, so the caller must hold the GIL. It recurses once per
// nesting level, and so relies on the value having a bounded depth.
py::object to_python(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return py::none();
    case Json::value_t::boolean: return py::bool_(v.get<bool>());
    case Json::value_t::number_integer: return py::int_(v.get<long long>());
    // Kept apart from the signed case so that numbers above 2^63 - 1 stay positive instead of
    // wrapping to negative ones.
    case Json::value_t::number_unsigned: return py::int_(v.get<unsigned long long>());
    case Json::value_t::number_float: return py::float_(v.get<double>());
    case Json::value_t::string: return py::str(v.get_ref<const std::string&>());
    case Json::value_t::array: {
      py::list out;
      for (const auto& item : v) out.append(to_python(item));
      return out;
    }
    case Json::value_t::object: {
      py::dict out;
      for (const auto& [key, item] : v.items()) out[py::str(key)] = to_python(item);
      return out;
    }
    default: return py::none();
  }
}

// The channel as Python sees it: one object stands for the context and its
// socket, which are made and dropped together.
class Channel {
 public:
  Channel(const std::string& ip, const std::string& port, long long timeout_ms) {
    // The keys are obtained before the channel is made, as it takes them in its constructor. If
    // either step throws, no Channel object comes into being.
    const auto keys = web::load_or_create_keys(web::plugin_folder());
    channel_ = std::make_shared<web::PluginChannel>(ip, port, timeout_ms, keys);
  }

  py::object request(py::handle command) {
    // Conversion and encoding come first, while the GIL is held, since to_json walks Python
    // objects. A command that cannot be encoded therefore raises its own error even on a closed
    // channel, and nothing has been sent by then.
    const std::string bytes = web::encode_request(to_json(command));
    // ENOTSOCK: what the library reports for a socket that was closed.
    if (!channel_) throw web::TransportError(ENOTSOCK, std::to_string(ENOTSOCK));
    // A request in flight keeps its channel alive even when another thread
    // closes this one meanwhile.
    auto channel = channel_;
    std::string reply;
    {
      py::gil_scoped_release unlocked;
      reply = channel->request(bytes, python_interrupt_check());
    }
    // Runs after the block has taken the GIL back, which to_python needs.
    return to_python(web::decode_reply(reply));
  }

  // Drops just this object's reference; a second call does nothing. It runs with the GIL held, as
  // does the copy in request(), so the two cannot interleave on the pointer. With a request in
  // flight, the channel is destroyed when that request lets go of its copy.
  void close() { channel_.reset(); }
  bool closed() const { return !channel_; }

 private:
  std::shared_ptr<web::PluginChannel> channel_;
};

}  // namespace

void register_web(py::module_& m) {
  // Static because the translator below is registered as a plain function pointer: its lambda can
  // capture nothing, yet must reach this type for as long as the module lives.
  static py::exception<web::TransportError> transport(m, "ZMQError", PyExc_Exception);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // An exception of another type is not caught here and passes on to the other registered
      // translators.
      if (p) std::rethrow_exception(p);
    } catch (const web::TransportError& e) {
      py::object type = py::reinterpret_borrow<py::object>(transport.ptr());
      // An instance is built by hand, rather than just setting a message, so that it can carry the
      // code as errno. A request on a closed channel thus reaches Python as a ZMQError whose errno
      // is ENOTSOCK.
      py::object err = type(e.what());
      err.attr("errno") = e.code();
      PyErr_SetObject(transport.ptr(), err.ptr());
    }
  });

  py::class_<Channel>(m, "Channel")
      .def(py::init<const std::string&, const std::string&, long long>(), py::arg("ip"), py::arg("port"),
           py::arg("timeout_ms"))
      .def("request", &Channel::request, py::arg("command"))
      .def("close", &Channel::close)
      .def_property_readonly("closed", &Channel::closed);

  m.def("encode_request", [](py::handle command) { return web::encode_request(to_json(command)); });
  m.def("plugin_folder", &web::plugin_folder);
  m.def("settings_path", &web::settings_path);
  m.def("check_private_file", &web::check_private_file, py::arg("path"));
  m.def("browser_executable", &web::browser_executable, py::arg("key"));
  m.def("user_data_switch", &web::user_data_switch, py::arg("args"));
  m.def("address_scheme", &web::address_scheme, py::arg("address"));
  m.def("start_address", &web::start_address, py::arg("address"));
  m.def("opens_at_start", &web::opens_at_start, py::arg("address"));
  m.def("shows_address", &web::shows_address, py::arg("shown"), py::arg("asked"));
  m.def("link_user_data", &web::link_user_data, py::arg("key"), py::arg("user_data"));
  m.def("profile_folder", &web::profile_folder, py::arg("key"), py::arg("user_data"));
  m.def("read_json_file", [](const std::string& path) {
    // Reading and parsing touch no Python object and run without the GIL; the conversion waits
    // until it is held again.
    Json doc;
    {
      py::gil_scoped_release unlocked;
      doc = web::read_json_file(path);
    }
    return to_python(doc);
  });
  m.def("read_text_file", [](const std::string& path) {
    // O_CLOEXEC keeps the descriptor from leaking into a program started by another thread during
    // the read.
    core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw core::SystemError(errno, "cannot read " + path);
    auto text = core::read_all(fd.get());
    // read_all reports failure by an empty optional, so the error is always EIO here, whereas a
    // failed open keeps its own errno.
    if (!text) throw core::SystemError(EIO, "cannot read " + path);
    // pybind11 decodes the returned string as UTF-8, so a file with other bytes raises
    // UnicodeDecodeError.
    return *text;
  });
  // The call guard covers only the C++ call: pybind11 converts the arguments before it and the
  // result after it, both with the GIL held.
  m.def("restore_profile", &web::restore_profile, py::arg("profile_folder"), py::arg("browser_key"),
        py::arg("clear_session"), py::call_guard<py::gil_scoped_release>());
  m.def("remove_instance_lock", &web::remove_instance_lock, py::arg("user_data_folder"),
        py::call_guard<py::gil_scoped_release>());
  m.def("install_native_host", &web::install_native_host, py::arg("host_path"), py::arg("extension_id"),
        py::arg("user_data"), py::call_guard<py::gil_scoped_release>());

  m.def("find_browser_window", &web::find_browser_window, py::arg("win_class"), py::arg("pattern"),
        py::arg("ends_with"), py::call_guard<py::gil_scoped_release>());
  m.def("activate_browser_window", [](web::WindowId id) {
    py::gil_scoped_release unlocked;
    return web::activate_browser_window(id, python_interrupt_check());
  });
  m.def("restore_browser_window", [](web::WindowId id, const std::string& key) {
    py::gil_scoped_release unlocked;
    web::restore_browser_window(id, key, python_interrupt_check());
  });
  m.def("set_browser_topmost", [](web::WindowId id, bool topmost) {
    py::gil_scoped_release unlocked;
    web::set_browser_topmost(id, topmost, python_interrupt_check());
  });
  m.def("close_browser_window", &web::close_browser_window, py::arg("id"),
        py::call_guard<py::gil_scoped_release>());
  m.def("browser_window_shadow", &web::browser_window_shadow, py::arg("id"),
        py::call_guard<py::gil_scoped_release>());
  m.def(
      "save_page_shot",
      [](const std::string& data_url, const std::string& folder, const std::string& name,
         std::optional<std::tuple<long long, long long, long long, long long>> rect) {
        std::optional<web::CropBox> box;
        // The four numbers go into CropBox in the order given. None leaves the box empty, and
        // since the argument has no default, callers must pass None explicitly.
        if (rect) box = web::CropBox{std::get<0>(*rect), std::get<1>(*rect), std::get<2>(*rect), std::get<3>(*rect)};
        auto check = python_interrupt_check();
        py::gil_scoped_release unlocked;
        web::save_page_shot(data_url, folder, name, box, check);
      },
      py::arg("data_url"), py::arg("folder"), py::arg("name"), py::arg("rect"));
}

}  // namespace qv::bindings
