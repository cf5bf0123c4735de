// The display-free parts of the single-instance guard. The guard itself (the bus name, the lock
// file, a restart) runs end to end in tests/e2e/test_single_instance.py.

#include "shell/gtk/single_instance.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_home.hpp"

namespace zerovo::shell::gtk {
namespace {

TEST(SingleInstanceTest, ObjectPathIsFormedFromTheApplicationIdAsGApplicationDoes) {
  EXPECT_EQ(application_object_path("com.mirelotavrin.zerovo"), "/com/mirelotavrin/zerovo");
  EXPECT_EQ(application_object_path("org.example.my-app"), "/org/example/my_app");
}

TEST(SingleInstanceTest, TheLockLiesInTheRuntimeFolderElseTheStateFolderNeverWithTheSettings) {
  const std::string id = "com.mirelotavrin.zerovo";
  EXPECT_EQ(
      instance_lock_file_in(std::filesystem::path("/run/user/1000"), "/home/u/.local/state", id),
      "/run/user/1000/com.mirelotavrin.zerovo/instance.lock");
  EXPECT_EQ(instance_lock_file_in(std::nullopt, "/home/u/.local/state", id),
            "/home/u/.local/state/com.mirelotavrin.zerovo/instance.lock");
}

TEST(SingleInstanceTest, TheLockFileComesFromTheEnvironment) {
  testing::TempHome home;  // HOME set, XDG_DATA_HOME cleared
  const std::string id = "com.mirelotavrin.zerovo";
  const char* runtime_before = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> saved =
      runtime_before ? std::optional<std::string>(runtime_before) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", (home.root() / "run").c_str(), 1);
  EXPECT_EQ(instance_lock_file(id), home.root() / "run" / id / "instance.lock");
  ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);  // not absolute: not used
  EXPECT_EQ(instance_lock_file(id), home.home() / ".local/state" / id / "instance.lock");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(instance_lock_file(id), home.home() / ".local/state" / id / "instance.lock");
  // Never the application-data folder, whose files the store opens by name.
  EXPECT_NE(instance_lock_file(id)->parent_path(), home.app_data());
  if (saved)
    ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
}

}  // namespace
}  // namespace zerovo::shell::gtk
