#pragma once
// First-run set-up of the browser link for the current user: the settings
// file with its defaults and the native-messaging manifest that lets the
// browser start our host for our extension.
#include <optional>
#include <string>

namespace qv::web {

inline constexpr const char* kHostName = "qvchrome";

// Writes NAME.json (through a temporary file and a rename) into the
// NativeMessagingHosts folder of each supported browser's standard user-data
// folder and, when given, of `user_data`; writes a default settings file
// (mode 0600) when there is none. Idempotent.
void install_native_host(const std::string& host_path, const std::string& extension_id,
                         const std::optional<std::string>& user_data);

}  // namespace qv::web
