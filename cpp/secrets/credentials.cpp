/*
 * Keeps each credential as one JSON text in the Secret Service, found again by two attributes, the
 * target name and the kind. Storing writes to one collection and then clears the same attributes
 * from the other, while lookup and deletion name no collection. Every operation builds the same
 * attribute table and hands a store error to fail(), which takes the GError over and throws. The
 * calls are synchronous and pass no cancellable, so they block until the service answers.
 */
#include "secrets/credentials.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/bounded_json.hpp"

namespace qv::secrets {
namespace {

const SecretSchema* schema() {
  // libsecret reads the attributes up to the null name. With SECRET_SCHEMA_NONE the schema name is
  // part of the match, so changing it would hide the entries stored under the old one.
  static const SecretSchema kSchema = {
      "org.qvrpa.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

// These texts are stored with the entry and searched for later; a changed text no longer finds
// earlier entries.
const char* kind_text(CredentialKind kind) { return kind == CredentialKind::Windows ? "windows" : "normal"; }

struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// The attribute table of one entry; it borrows the texts, which outlive it.
Attributes attributes(const std::string& name, CredentialKind kind) {
  // Made without destroy functions, so releasing the table leaves the keys and values alone.
  // `name` must outlive it.
  Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("target"), const_cast<char*>(name.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("kind"), const_cast<char*>(kind_text(kind)));
  return table;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Takes ownership of `raw`, which is freed as the exception leaves. A null error, or one without a
// message, gives the fixed text.
[[noreturn]] void fail(GError* raw) {
  ErrorPtr error(raw);
  throw core::Error(error && error->message ? error->message : "the secret store failed");
}

struct ObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};

// Removes the entries of this name and kind from the collection under `alias`.
void remove_from_collection(const char* alias, GHashTable* attrs) {
  // Shared by the calls below. GLib wants it null on entry, so each call's error is dealt with
  // before the next call.
  GError* error = nullptr;
  std::unique_ptr<SecretService, ObjectUnref> service(
      secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error));
  if (!service) fail(error);
  std::unique_ptr<SecretCollection, ObjectUnref> collection(
      secret_collection_for_alias_sync(service.get(), alias, SECRET_COLLECTION_NONE, nullptr, &error));
  // Checked before the null test: a null collection without an error means that the alias points
  // to nothing, so there is nothing to remove.
  if (error) fail(error);
  if (!collection) return;
  // Without SECRET_SEARCH_ALL only the first match would come back.
  GList* items = secret_collection_search_sync(collection.get(), schema(), attrs, SECRET_SEARCH_ALL,
                                               nullptr, &error);
  if (error) fail(error);
  // The list and a reference to each item belong to this function; the owner frees them even when
  // a deletion below throws.
  std::unique_ptr<GList, void (*)(GList*)> owned(items, [](GList* l) { g_list_free_full(l, g_object_unref); });
  for (GList* item = items; item; item = item->next) {
    // The first failure ends the loop; items deleted before it stay deleted.
    if (!secret_item_delete_sync(SECRET_ITEM(item->data), nullptr, &error)) fail(error);
  }
}

}  // namespace

void store_credential(const std::string& name, CredentialKind kind, Persistence persistence,
                      const Credential& credential) {
  std::string secret;
  // dump() throws on text that is not UTF-8. It runs before the store is touched, so a refused
  // credential leaves the existing entry as it was.
  try {
    secret = nlohmann::json{{"username", credential.username},
                            {"password", credential.password},
                            {"comment", credential.comment}}
                 .dump();
  } catch (const nlohmann::json::exception&) {
    throw core::InvalidArgument("a credential text is not valid UTF-8");
  }
  auto attrs = attributes(name, kind);
  // LocalComputer and Enterprise are treated alike: both go to the default collection.
  const bool session = persistence == Persistence::Session;
  const char* collection = session ? SECRET_COLLECTION_SESSION : SECRET_COLLECTION_DEFAULT;
  std::string label = "qvrpa credential " + name;
  std::unique_ptr<SecretValue, ValueUnref> value(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/json"));
  GError* error = nullptr;
  if (!secret_password_storev_binary_sync(schema(), attrs.get(), collection, label.c_str(), value.get(),
                                          nullptr, &error))
    fail(error);
  // Comes after the write, so a failed write leaves the other collection's entry in place. A
  // failure here still throws, although the new entry is already stored.
  remove_from_collection(session ? "default" : "session", attrs.get());
}

std::optional<Credential> lookup_credential(const std::string& name, CredentialKind kind) {
  auto attrs = attributes(name, kind);
  GError* error = nullptr;
  std::unique_ptr<SecretValue, ValueUnref> value(
      secret_password_lookupv_binary_sync(schema(), attrs.get(), nullptr, &error));
  // A null value means "no entry" only when no error was set, so the error is looked at first.
  if (error) fail(error);
  if (!value) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  Credential credential;
  try {
    // The view takes its length from the store, as the bytes need not end in a NUL. They belong to
    // `value`, which lives until the return.
    auto parsed = core::parse_bounded_json<nlohmann::json>(std::string_view(bytes, length));
    credential.username = parsed.at("username").get<std::string>();
    credential.password = parsed.at("password").get<std::string>();
    credential.comment = parsed.at("comment").get<std::string>();
  } catch (const core::InvalidArgument&) {
    throw UndecodableCredential();
  } catch (const nlohmann::json::exception&) {
    // A missing key or a field that is not a string ends here too. The JSON library's message can
    // quote its input, so it is not passed on.
    throw UndecodableCredential();
  }
  while (!credential.password.empty() && credential.password.back() == '\0') credential.password.pop_back();
  return credential;
}

bool delete_credential(const std::string& name, CredentialKind kind) {
  auto attrs = attributes(name, kind);
  GError* error = nullptr;
  gboolean removed = secret_password_clearv_sync(schema(), attrs.get(), nullptr, &error);
  if (error) fail(error);
  return removed;
}

}  // namespace qv::secrets
