#pragma once
// Owning handles for what libatspi hands out: GObject references (interfaces,
// state sets, match rules), g_malloc'd strings and rectangles, GArrays and
// GHashTables. Release them while holding AtspiLock.
#include <atspi/atspi.h>

#include <memory>
#include <string>

#include "desktop/elements/atspi_session.hpp"

namespace qv::desktop::elements {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
template <class T>
using GMallocPtr = std::unique_ptr<T, GFree>;

struct GArrayUnref {
  void operator()(GArray* a) const {
    if (a != nullptr) g_array_unref(a);
  }
};
using GArrayPtr = std::unique_ptr<GArray, GArrayUnref>;

struct GHashTableUnref {
  void operator()(GHashTable* h) const {
    if (h != nullptr) g_hash_table_unref(h);
  }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

// Takes over a g_malloc'd string; nullptr gives "".
inline std::string take_string(gchar* s) {
  GMallocPtr<gchar> owned(s);
  return s != nullptr ? std::string(s) : std::string();
}

// Takes over one reference; nullptr gives an empty pointer.
inline std::shared_ptr<const AccessibleRef> adopt_accessible(AtspiAccessible* a) {
  if (a == nullptr) return nullptr;
  return std::make_shared<const AccessibleRef>(a);
}

}  // namespace qv::desktop::elements
