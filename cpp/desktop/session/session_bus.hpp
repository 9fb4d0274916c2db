#pragma once
// Calls on the session bus over a private GDBus connection, closed when it
// goes: the process's shared connection belongs to whatever toolkit the
// script uses. Every call is bounded by the connection's own timeout.
#include <gio/gio.h>

#include <memory>
#include <string>

namespace qv::desktop::session {

struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v != nullptr) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

class SessionBus {
 public:
  // Connects and says hello. Errors are core::Error texts opened by
  // `subject` ("the accessibility switch: the session bus cannot be
  // reached: ..."); raised here when there is no session bus or it cannot
  // be reached. `bus`: the system bus instead, for logind.
  SessionBus(std::string subject, int timeout_ms, GBusType bus = G_BUS_TYPE_SESSION);
  ~SessionBus();
  SessionBus(SessionBus&&) noexcept = default;
  SessionBus& operator=(SessionBus&&) = delete;

  // One method call, no longer than the timeout; `args` is taken (floating
  // references are sunk). The answer when it has the type `reply_type`
  // (any for nullptr); raises core::Error naming `method` otherwise.
  VariantPtr call(const char* service, const char* path, const char* interface, const char* method,
                  GVariant* args, const GVariantType* reply_type);
  // A property through org.freedesktop.DBus.Properties: its value, unboxed.
  VariantPtr property(const char* service, const char* path, const char* interface, const char* name);
  void set_property(const char* service, const char* path, const char* interface, const char* name,
                    GVariant* value);

 private:
  struct ObjectUnref {
    void operator()(gpointer p) const {
      if (p != nullptr) g_object_unref(p);
    }
  };
  [[noreturn]] void fail(GError* err, const std::string& what) const;

  std::string subject_;
  int timeout_ms_;
  std::unique_ptr<GDBusConnection, ObjectUnref> conn_;
};

}  // namespace qv::desktop::session
