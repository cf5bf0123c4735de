// The owning pointers for GLib objects: every reference taken is given back, on every way out.

#include "shell/gtk/gobject_ptr.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace zerovo::shell::gtk {
namespace {

// Counts the object's finalisation through a weak reference.
void count_finalised(gpointer counter, GObject*) {
  ++*static_cast<int*>(counter);
}

TEST(GObjectPtr, AdoptedReferencesAreReleasedOnEveryWayOut) {
  int finalised = 0;
  const auto leave_early = [&](bool early) -> int {
    auto file = adopt_gobject(g_file_new_for_path("/tmp/x"));
    g_object_weak_ref(G_OBJECT(file.get()), count_finalised, &finalised);
    if (early)
      return 1;
    return 2;
  };
  EXPECT_EQ(leave_early(true), 1);
  EXPECT_EQ(finalised, 1);
  EXPECT_EQ(leave_early(false), 2);
  EXPECT_EQ(finalised, 2);
}

TEST(GObjectPtr, AReferenceOfItsOwnLeavesTheOwnersReference) {
  int finalised = 0;
  GFile* owner = g_file_new_for_path("/tmp/y");
  g_object_weak_ref(G_OBJECT(owner), count_finalised, &finalised);
  {
    const auto kept = ref_gobject(owner);
    EXPECT_EQ(kept.get(), owner);
    EXPECT_EQ(G_OBJECT(owner)->ref_count, 2u);
  }
  EXPECT_EQ(G_OBJECT(owner)->ref_count, 1u);
  EXPECT_EQ(finalised, 0);
  g_object_unref(owner);
  EXPECT_EQ(finalised, 1);
  EXPECT_FALSE(ref_gobject<GFile>(nullptr));
}

}  // namespace
}  // namespace zerovo::shell::gtk
