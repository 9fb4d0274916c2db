// Stored credentials in the Secret Service.
#include "bindings/bindings.hpp"
#include "core/errors.hpp"
#include "secrets/credentials.hpp"

namespace qv::bindings {
namespace {

// Binds storing, looking up and deleting credentials. The kind and persistence words become enum
// values before the GIL is released, so an unknown kind raises ValueError without reaching the
// store. Only the store call itself runs without the GIL.
secrets::CredentialKind kind_of(const std::string& kind) {
  if (kind == "windows") return secrets::CredentialKind::Windows;
  if (kind == "normal") return secrets::CredentialKind::Normal;
  throw core::InvalidArgument("unknown credential kind: " + kind);
}

// "localComputer" has no test of its own: it is the answer for every word other than the two
// tested, where kind_of raises instead.
secrets::Persistence persistence_of(const std::string& persistence) {
  if (persistence == "session") return secrets::Persistence::Session;
  if (persistence == "enterprise") return secrets::Persistence::Enterprise;
  return secrets::Persistence::LocalComputer;
}

}  // namespace

void register_credentials(py::module_& m) {
  m.def(
      "store_credential",
      [](const std::string& name, const std::string& kind, const std::string& persistence,
         const std::string& username, const std::string& password, const std::string& comment) {
        auto k = kind_of(kind);
        auto p = persistence_of(persistence);
        // Filled by position with three strings, so swapping two of them would still compile and
        // store the wrong values.
        secrets::Credential credential{username, password, comment};
        py::gil_scoped_release release;
        secrets::store_credential(name, k, p, credential);
      },
      py::arg("name"), py::arg("kind"), py::arg("persistence"), py::arg("username"), py::arg("password"),
      py::arg("comment"),
      "Adds or replaces an entry: kind \"normal\" or \"windows\"; persistence "
      "\"session\", \"localComputer\" or \"enterprise\".");

  m.def(
      "lookup_credential",
      [](const std::string& name, const std::string& kind) -> py::object {
        auto k = kind_of(kind);
        std::optional<secrets::Credential> found;
        {
          py::gil_scoped_release release;
          found = secrets::lookup_credential(name, k);
        }
        // None means no entry. An entry whose texts are empty still gives a dict with all three
        // keys. The inner block has ended by now, as building Python objects needs the GIL.
        if (!found) return py::none();
        py::dict result;
        result["username"] = py::str(found->username);
        result["password"] = py::str(found->password);
        result["comment"] = py::str(found->comment);
        return result;
      },
      py::arg("name"), py::arg("kind"),
      "{\"username\", \"password\", \"comment\"}, or None when the store has no such entry.");

  m.def(
      "delete_credential",
      [](const std::string& name, const std::string& kind) {
        auto k = kind_of(kind);
        py::gil_scoped_release release;
        return secrets::delete_credential(name, k);
      },
      py::arg("name"), py::arg("kind"), "Removes the entry; False when there was none.");
}

}  // namespace qv::bindings
