#pragma once
// The CURVE key pairs that authenticate the two ends of the browser channel:
// one for the host (server), one for the scripts (client). Made on first use
// in user-only files beside the settings; a file that someone else owns or
// can write is refused.
#include <string>

namespace qv::web {

struct KeyPair {
  std::string public_key;  // Z85, 40 characters
  std::string secret_key;
};

struct ChannelKeys {
  KeyPair server;
  KeyPair client;
};

// Loads both pairs from `folder`, creating the folder (0700) and any missing
// pair. Safe when the host and a script create them at the same moment.
ChannelKeys load_or_create_keys(const std::string& folder);

}  // namespace qv::web
