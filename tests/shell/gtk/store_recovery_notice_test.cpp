// The text of the settings-recovery notice. The dialog itself runs end to end in
// tests/e2e/test_shell.py and test_dialogs.py.

#include "shell/gtk/store_recovery_notice.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zerovo::shell::gtk {
namespace {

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
