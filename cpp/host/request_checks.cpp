#include "host/request_checks.hpp"

namespace qv::host {

std::optional<std::string> refuse_request(const web::Json& request) {
  if (!request.is_object()) return "request is not an object";
  const auto cmd = request.find("cmd");
  if (cmd == request.end() || *cmd != "Download") return std::nullopt;
  const auto name = request.find("filename");
  if (name == request.end() || name->is_null()) return std::nullopt;
  if (!name->is_string()) return "download file name must be a text";
  const auto& text = name->get_ref<const std::string&>();
  // A name stays inside the browser's download folder: never absolute, never
  // climbing out of it.
  if (!text.empty() && (text[0] == '/' || text[0] == '\\'))
    return "download file name must be relative: " + text;
  if (text.find("..") != std::string::npos) return "download file name must not contain \"..\": " + text;
  return std::nullopt;
}

}  // namespace qv::host
