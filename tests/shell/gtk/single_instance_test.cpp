// The display-free parts of the single-instance guard and of the settings-recovery notice.
// The guard itself (the bus name, the lock file, a restart) and the dialogs run end to end in
// tests/e2e/test_single_instance.py, test_shell.py and test_dialogs.py.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "shell/gtk/single_instance.hpp"
#include "shell/gtk/store_recovery_notice.hpp"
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

TEST(StoreRecoveryNoticeTest, PlainSentenceFirstTechnicalDetailSecond) {
  StoreRecovery kept{"/home/u/.local/share/app/mirelo-settings.json",
                     "/home/u/.local/share/app/mirelo-settings.json.unreadable-20260101T000000Z",
                     "syntax error while parsing object key - invalid literal; last read: '{ t'"};
  const auto text = store_recovery_notice_text("MIRELO ZEROVO", kept);
  EXPECT_EQ(text.message,
            "Your settings could not be read, so MIRELO ZEROVO started with default settings. A "
            "copy of the old settings file was kept.");
  EXPECT_EQ(text.detail,
            "/home/u/.local/share/app/mirelo-settings.json: syntax error while parsing object key "
            "- invalid literal; last read: '{ t'. Kept as "
            "/home/u/.local/share/app/mirelo-settings.json.unreadable-20260101T000000Z.");
  // The reader's own words stay out of the sentence the user reads first.
  EXPECT_EQ(text.message.find("syntax"), std::string::npos);

  StoreRecovery left{"/s/mirelo-settings.json", std::nullopt, "Permission denied (os error 13)"};
  const auto left_text = store_recovery_notice_text("MIRELO ZEROVO", left);
  EXPECT_EQ(left_text.message,
            "Your settings could not be read, and MIRELO ZEROVO will not save settings until the "
            "file can be read again.");
  EXPECT_EQ(left_text.detail,
            "/s/mirelo-settings.json: Permission denied (os error 13). It could not be set aside.");
}

}  // namespace
}  // namespace zerovo::shell::gtk
