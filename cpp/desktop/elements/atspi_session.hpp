#pragma once
// The AT-SPI side of the engine: initialisation, one lock for every libatspi
// call (libatspi is not thread-safe), error conversion and the RAII handle of
// an accessible object.
#include <mutex>
#include <string>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _GError GError;

namespace qv::desktop::elements {

// Holds the AT-SPI lock; initialises libatspi on first use. Pending D-Bus
// events are dispatched when the lock is taken, so cached states are fresh.
class AtspiLock {
 public:
  AtspiLock();
  ~AtspiLock();
  AtspiLock(const AtspiLock&) = delete;
  AtspiLock& operator=(const AtspiLock&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

// Owns one reference (g_object_ref/unref).
class AccessibleRef {
 public:
  explicit AccessibleRef(AtspiAccessible* adopted);  // takes over a reference
  ~AccessibleRef();
  AccessibleRef(const AccessibleRef&) = delete;
  AccessibleRef& operator=(const AccessibleRef&) = delete;
  AtspiAccessible* get() const { return acc_; }

 private:
  AtspiAccessible* acc_;
};

// Throws: core::ElementGone for an object or application that went away,
// core::Error otherwise. Frees the GError. Does nothing for nullptr.
void throw_if_error(GError* err, const char* what);

}  // namespace qv::desktop::elements
