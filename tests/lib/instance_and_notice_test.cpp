// The display-free parts of the single-instance guard and of the settings-recovery notice.
// The guard itself (the bus name, the lock file, a restart) and the dialogs run end to end in
// tests/e2e/test_single_instance.py, test_shell.py and test_dialogs.py.

#include <gtest/gtest.h>

#include "shell/gtk/single_instance.hpp"
#include "shell/gtk/store_recovery_notice.hpp"

namespace zerovo::shell::gtk {
namespace {

TEST(SingleInstanceTest, ObjectPathIsFormedFromTheApplicationIdAsGApplicationDoes) {
  EXPECT_EQ(application_object_path("com.mirelotavrin.zerovo"), "/com/mirelotavrin/zerovo");
  EXPECT_EQ(application_object_path("org.example.my-app"), "/org/example/my_app");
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
