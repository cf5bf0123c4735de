#pragma once
// Owning pointers for GLib's reference-counted objects and allocations, so that a reference is
// released on every way out of a function, early returns included, instead of by hand-written
// unrefs on each path.
//
//   auto file = adopt_gobject(g_file_new_for_path(path));   // a reference we were given
//   auto kept = ref_gobject(widget);                         // a reference of our own
//   GCharPtr uri(g_file_get_uri(file.get()));               // a string to g_free

#include <glib-object.h>

#include <memory>

namespace zerovo::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a function's "transfer full" result).
template <class T>
GObjectPtr<T> adopt_gobject(T* object) {
  return GObjectPtr<T>(object);
}

// Takes a reference of its own to an object that someone else owns ("transfer none").
template <class T>
GObjectPtr<T> ref_gobject(T* object) {
  return GObjectPtr<T>(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace zerovo::shell::gtk
