#pragma once
// Stored credentials in the desktop's Secret Service (gnome-keyring, KWallet
// and the like) through libsecret. An entry is found by its name and kind;
// its user name, password and comment are kept together as its secret, so
// nothing of it is ever written to a plain file.
#include <optional>
#include <string>

#include "core/errors.hpp"

namespace qv::secrets {

enum class CredentialKind { Normal, Windows };
enum class Persistence { Session, LocalComputer, Enterprise };

struct Credential {
  std::string username;
  std::string password;
  std::string comment;
};

// A stored secret that is not one of ours: the text never shows its bytes.
class UndecodableCredential : public core::Error {
 public:
  UndecodableCredential() : Error("the stored credential cannot be decoded") {}
};

// Adds or replaces the entry. Session entries go to the store's session
// collection (gone at logout), the others to its default collection; an
// entry of the same name and kind in the other collection is removed, so
// there is one entry per name and kind. Raises core::Error with the store's
// message on failure.
void store_credential(const std::string& name, CredentialKind kind, Persistence persistence,
                      const Credential& credential);

// None when the store has no such entry; core::Error with the store's message
// when it cannot answer; UndecodableCredential for a secret of another form.
// Trailing NUL characters of the password are dropped.
std::optional<Credential> lookup_credential(const std::string& name, CredentialKind kind);

// Removes the entry; false when there was none. core::Error on failure.
bool delete_credential(const std::string& name, CredentialKind kind);

}  // namespace qv::secrets
