// The HTTP commands' engine calls: requests run through the attempt loop,
// with the shared cookies and headers read and the answer shaped by the
// Python face at every attempt.
#include <pybind11/stl.h>

#include <optional>

#include "bindings/bindings.hpp"
#include "core/errors.hpp"
#include "net/http_errors.hpp"
#include "net/http_exchange.hpp"
#include "net/url_text.hpp"

namespace qv::bindings {
namespace {

// Takes a reference of its own to a borrowed handle, which the py::list and py::tuple constructors
// need because they convert from an object and not from a handle.
py::object own(py::handle value) { return py::reinterpret_borrow<py::object>(value); }

// The truth test can run the value's own __bool__ or __len__, which may raise; that comes back as
// -1 and would count as true if it were not turned into an exception here.
bool truthy(py::handle value) {
  int truth = PyObject_IsTrue(value.ptr());
  if (truth < 0) throw py::error_already_set();
  return truth != 0;
}

// Bytes pass unchanged and str becomes UTF-8; anything else goes through str(), so 5 gives "5" and
// True gives "True". Bytes need their own branch, since str() would write them as b'...'.
std::string text_of(py::handle value) {
  if (py::isinstance<py::bytes>(value)) return value.cast<std::string>();
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  return py::str(value).cast<std::string>();
}

// Form fields the way the peer client reads them: a dictionary or a list of
// pairs; a value that is a list gives one field per item; None is left out.
net::Pairs form_pairs(py::handle form) {
  net::Pairs pairs;
  // A dictionary is read as its (key, value) items. Anything else goes through list(), so a
  // generator is used up here and a value that cannot be iterated raises TypeError.
  py::list items = py::isinstance<py::dict>(form) ? py::list(form.attr("items")()) : py::list(own(form));
  for (py::handle item : items) {
    py::tuple pair;
    try {
      // Any iterable of two items counts as a pair, so ["a", 1] works like ("a", 1). An item that
      // cannot be iterated, such as 5, fails in this conversion and is reported with the same
      // message as a wrong length.
      pair = py::tuple(own(item));
    } catch (const py::error_already_set&) {
      throw core::InvalidArgument("form items must be pairs of name and value");
    }
    if (pair.size() != 2) throw core::InvalidArgument("form items must be pairs of name and value");
    py::handle values = pair[1];
    // Strings and bytes can be iterated too but stand for one value, and a dictionary is also sent
    // as one value, its str() text. ("a", [1, None, 2]) gives a=1 and a=2, while ("a", []) gives
    // no field at all.
    bool many = !py::isinstance<py::str>(values) && !py::isinstance<py::bytes>(values) && py::hasattr(values, "__iter__") &&
                !py::isinstance<py::dict>(values);
    if (!many) {
      if (!values.is_none()) pairs.emplace_back(text_of(pair[0]), text_of(values));
      continue;
    }
    for (py::handle value : values)
      if (!value.is_none()) pairs.emplace_back(text_of(pair[0]), text_of(value));
  }
  return pairs;
}

// A header's value is often a token or a password, and error texts end up in
// the run log: a wrong value shows as the mask the commands use for secrets.
std::string header_text(py::handle part, py::handle name, bool secret) {
  // Unlike text_of, nothing is converted with str() here: a number as a header name or value is an
  // error. The name goes through the same check with secret false, so a wrong name is shown as it
  // is.
  if (py::isinstance<py::str>(part)) return part.cast<std::string>();
  if (py::isinstance<py::bytes>(part)) return part.cast<std::string>();
  const std::string shown = secret ? "******" : py::repr(part).cast<std::string>();
  throw net::HttpRequestError("Header part (" + shown + ") of " + py::repr(name).cast<std::string>() +
                              " must be of type str or bytes");
}

// Reads HTTP._Cookies and HTTP._Headers as they are at this attempt.
void read_shared(const py::object& shared, net::HttpRequest& request) {
  py::tuple both = shared();
  // Both lists are filled by appending, so they are emptied first; a request that has been through
  // an earlier attempt would otherwise carry its old entries beside the new ones.
  request.cookies.clear();
  request.headers.clear();
  for (auto [name, value] : py::dict(both[0]))
    if (!value.is_none()) request.cookies.emplace_back(text_of(name), text_of(value));
  // A None value drops the header before either part is checked, so a shared header can be
  // switched off by setting it to None.
  for (auto [name, value] : py::dict(both[1]))
    if (!value.is_none()) request.headers.emplace_back(header_text(name, name, false), header_text(value, name, true));
}

// None must be tested before truthiness, because it is falsy as well. {"a": None, "b": "", "c":
// ["x.txt", ""]} gives the kinds nothing and empty for a and b, and for c the paths "x.txt" and
// "".
std::vector<net::UploadField> upload_fields(const py::dict& files) {
  std::vector<net::UploadField> fields;
  for (auto [key, value] : files) {
    net::UploadField field;
    field.name = text_of(key);
    if (value.is_none()) {
      field.kind = net::UploadField::Kind::nothing;
    } else if (!truthy(value)) {
      field.kind = net::UploadField::Kind::empty;
    } else {
      py::list paths;
      // Only a list or tuple is spread into several paths. A single path is appended whole, since
      // list("x.txt") would split it into characters.
      if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) paths = py::list(own(value));
      else paths.append(value);
      // A falsy entry keeps its place as an empty path and is not dropped, so the number of paths
      // matches the number of items given.
      for (py::handle path : paths) field.paths.push_back(truthy(path) ? text_of(path) : std::string());
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

// Builds the positional arguments of finish and needs the GIL. Latin-1 gives every byte a
// character, so odd bytes in the reason or the headers cannot fail to decode. The headers stay a
// list of pairs, which a dictionary would not do for a repeated name.
py::tuple answer_tuple(const net::HttpAnswer& answer) {
  py::list headers;
  auto latin1 = [](const std::string& text) {
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
  };
  for (const auto& [name, value] : answer.headers) headers.append(py::make_tuple(latin1(name), latin1(value)));
  return py::make_tuple(answer.status, latin1(answer.reason), answer.url, headers, py::bytes(answer.body));
}

// Runs a piece of Python inside an attempt: an Exception fails the attempt,
// as a request failure when it is one of `request_errors`, else as any other
// failure; anything else (Ctrl-C) is kept in `pending` and leaves the loop at
// once.
template <class Body>
void call_python(std::optional<py::error_already_set>& pending, const py::object& request_errors, Body body) {
  // The attempt loop runs without the GIL. It is taken outside the try so that it is still held
  // while the handlers read, move or destroy the Python error. C++ exceptions from the body, such
  // as the one header_text throws, pass through unchanged.
  py::gil_scoped_acquire gil;
  try {
    body();
  } catch (py::error_already_set& error) {
    // KeyboardInterrupt and SystemExit derive from BaseException but not from Exception, so they
    // land here. The error is moved into pending, and LeaveAttempts carries only the signal out of
    // the loop; raise_pending brings the error back.
    if (!error.matches(PyExc_Exception)) {
      pending.emplace(std::move(error));
      throw net::LeaveAttempts();
    }
    // Only the message goes on from here; the Python type and traceback are dropped, and the C++
    // type chosen below tells the loop which sort of failure it was.
    std::string text = py::str(error.value()).cast<std::string>();
    // None means that no class counts as a request failure, which is what http_download passes, so
    // there every Python Exception becomes a runtime_error.
    if (!request_errors.is_none() && error.matches(request_errors)) throw net::HttpRequestError(text);
    throw std::runtime_error(text);
  }
}

// The body of an attempt: bytes as they are (labelled `body_type`), a
// callable that gives them, or form fields (URL-encoded, or parts of a
// multipart body). Made at every attempt, so that a body the client cannot
// make fails its attempts like any other request.
void shape_body(const py::object& body, const std::string& body_type, net::HttpRequest& request) {
  // All three are cleared because the branches below set only some of them: a None value sets
  // none, and a multipart form sets only the fields.
  request.body.reset();
  request.fields.clear();
  request.body_type.clear();
  // What a callable gives goes through the same branches as a plain value, so it may also return
  // form fields or None.
  py::object value = PyCallable_Check(body.ptr()) ? body() : body;
  if (py::isinstance<py::bytes>(value)) {
    request.body = value.cast<std::string>();
    request.body_type = body_type;
  } else if (!value.is_none()) {
    net::Pairs pairs = form_pairs(value);
    if (request.multipart) {
      request.fields = std::move(pairs);
    } else {
      // [("a", 1), ("b", None)] encodes only a=1. A form left with no pairs still sets a body but
      // gets no content type.
      request.body = net::form_encode(pairs);
      if (!pairs.empty()) request.body_type = "application/x-www-form-urlencoded";
    }
  }
}

// State of one call from Python, used by both hooks of the loop. It holds Python objects, so it
// must be created and destroyed with the GIL held. The prepare hook captures this, so the object
// must stay where it was built and not be copied or moved.
struct Attempts {
  net::Exchange exchange;
  py::object shared;
  py::object body;
  std::string body_type;
  py::object request_errors;
  std::optional<py::error_already_set> pending;
  core::InterruptCheck check = python_interrupt_check();

  Attempts(net::HttpRequest request, int max_retries, double backoff, py::object shared_reader, py::object body_value,
           std::string body_label, py::object errors)
      : shared(std::move(shared_reader)),
        body(std::move(body_value)),
        body_type(std::move(body_label)),
        request_errors(std::move(errors)) {
    exchange.request = std::move(request);
    exchange.retry.max_retries = max_retries;
    exchange.retry.backoff_seconds = backoff;
    exchange.prepare = [this](net::HttpRequest& r) {
      // Both steps share one call_python, so an error in reading the shared values skips the body,
      // and a callable body runs after shared() has been read.
      call_python(pending, request_errors, [&] {
        read_shared(shared, r);
        shape_body(body, body_type, r);
      });
    };
  }

  // Passes on a kept Python error, once the GIL is held again.
  void raise_pending() {
    // restore() puts the error back as Python's current one, and the new error_already_set picks
    // it up from there with its original type. With nothing kept this returns, and the caller
    // rethrows LeaveAttempts itself.
    if (pending) {
      pending->restore();
      pending.reset();
      throw py::error_already_set();
    }
  }
};

net::HttpRequest new_request(const std::string& method, const std::string& url, const py::object& query,
                             std::optional<double> timeout) {
  net::HttpRequest request;
  request.method = method;
  request.url = url;
  request.timeout = timeout;
  // A string is taken as already encoded; a dictionary or list of pairs is encoded here, None
  // values left out. This runs once, before the loop, so a malformed query raises at once and is
  // not retried.
  if (py::isinstance<py::str>(query)) request.queries.push_back(query.cast<std::string>());
  else if (!query.is_none()) request.queries.push_back(net::form_encode(form_pairs(query)));
  return request;
}

}  // namespace

void register_http(py::module_& m) {
  // Timeout and HTTPError get this class as their base, so catching RequestException in Python
  // catches them too, while AttemptError stays apart. pybind11 asks the newest translator first,
  // so the general type is registered before the special ones.
  auto request_exception = py::register_exception<net::HttpRequestError>(m, "RequestException", PyExc_OSError);
  py::register_exception<net::HttpTimeout>(m, "Timeout", request_exception.ptr());
  py::register_exception<net::HttpStatusError>(m, "HTTPError", request_exception.ptr());
  py::register_exception<net::AttemptError>(m, "AttemptError", PyExc_Exception);
  // Exceptions of other types leave the rethrow uncaught, which is how pybind11 knows to go on to
  // the next translator.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const net::UploadFileError& e) {
      PyErr_SetString(PyExc_OSError, e.what());
    }
  });

  m.def(
      "http_exchange",
      [](const std::string& method, const std::string& url, py::object query, py::object body,
         const std::string& body_type, std::optional<py::dict> files, std::optional<double> timeout, int max_retries,
         double backoff, bool raise_for_status, py::object shared, py::object finish,
         py::object request_errors) -> py::object {
        net::HttpRequest request = new_request(method, url, query, timeout);
        // An empty dictionary still counts as given: the request becomes multipart without
        // uploads, and the retry flag below is set. Only None leaves the body URL-encoded.
        if (files) {
          request.multipart = true;
          request.uploads = upload_fields(*files);
        }
        Attempts attempts(std::move(request), max_retries, backoff, std::move(shared), std::move(body), body_type,
                          request_errors);
        attempts.exchange.raise_for_status = raise_for_status;
        attempts.exchange.retry.os_and_value_errors_leave = files.has_value();
        std::optional<py::object> result;
        try {
          // The release lives inside the try, so the GIL is back before the catch block runs;
          // raise_pending touches Python objects and needs it.
          py::gil_scoped_release release;
          net::exchange(
              attempts.exchange,
              [&](const net::HttpAnswer& answer) {
                // The answer tuple is built inside the call so that this too happens under the
                // GIL. If finish runs more than once, the last result that it returned is kept.
                call_python(attempts.pending, attempts.request_errors,
                            [&] { result = finish(*answer_tuple(answer)); });
              },
              attempts.check);
        } catch (const net::LeaveAttempts&) {
          attempts.raise_pending();
          throw;
        }
        return result ? *result : py::none();
      },
      py::arg("method"), py::arg("url"), py::arg("query"), py::arg("body"), py::arg("body_type"), py::arg("files"),
      py::arg("timeout"), py::arg("max_retries"), py::arg("backoff"), py::arg("raise_for_status"), py::arg("shared"),
      py::arg("finish"), py::arg("request_errors"),
      "Sends a GET or POST through the attempt loop; `shared()` gives the (cookies, headers) of each attempt, "
      "`body` (bytes, form fields, or a callable giving bytes) is made for each attempt, and "
      "`finish(status, reason, url, headers, body)` shapes each answer that passed the status check; errors of "
      "the `request_errors` classes count as request failures. Its result, or None when no attempt ran.");

  m.def(
      "http_download",
      [](const std::string& url, const std::string& file, py::object query, std::optional<double> timeout,
         int max_retries, double backoff, py::object shared) -> bool {
        // There is no body and no finish hook here; of the Python hooks only shared() runs in each
        // attempt.
        Attempts attempts(new_request("GET", url, query, timeout), max_retries, backoff, std::move(shared),
                          py::none(), "", py::none());
        try {
          py::gil_scoped_release release;
          return net::download(attempts.exchange, file, attempts.check);
        } catch (const net::LeaveAttempts&) {
          // A kept Ctrl-C is raised again as itself, so it does not turn into the False that
          // stands for a failed download.
          attempts.raise_pending();
          throw;
        }
      },
      py::arg("url"), py::arg("file"), py::arg("query"), py::arg("timeout"), py::arg("max_retries"),
      py::arg("backoff"), py::arg("shared"),
      "Downloads `url` into `file` through the attempt loop (written beside it, then renamed into place): True "
      "when stored, False when the file could not be written or no attempt ran.");

  m.def(
      "url_for_text", [](const std::string& url) { return net::url_for_text(url); }, py::arg("url"),
      "`url` as error texts show it: its password masked (\"******\"), also in an address that does not parse.");

  m.def(
      "guess_media_type", [](const std::string& path) { return net::guess_media_type(path); }, py::arg("path"),
      "The media type of a file name by its extension, or application/octet-stream.");
}

}  // namespace qv::bindings
