// The setup hook against the shell's window directory, with the test shell's recording windows
// standing in for GTK windows (a real window cannot refuse a change, the recording one can).

#include "startup/setup_main_window.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "shell/core/window_directory.hpp"
#include "support/test_shell.hpp"

namespace zerovo::startup {
namespace {

using zerovo::testing::TestWindow;

// Labelled "main"; either change can be set to fail. calls counts both setters together, and each
// *_order field keeps the value calls had when that setter last ran, so decorations_order 1 and
// shadow_order 2 mean decorations went first. A refused change returns before the base setter, so
// its recorded optional stays empty.
class RefusingWindow : public TestWindow {
 public:
  RefusingWindow(bool refuse_decorations, bool refuse_shadow)
      : TestWindow("main"),
        refuse_decorations_(refuse_decorations),
        refuse_shadow_(refuse_shadow) {}
  std::expected<void, std::string> set_decorations(bool on) override {
    ++calls;
    decorations_order = calls;
    if (refuse_decorations_)
      return std::unexpected(std::string("refused"));
    return TestWindow::set_decorations(on);
  }
  std::expected<void, std::string> set_shadow(bool on) override {
    ++calls;
    shadow_order = calls;
    if (refuse_shadow_)
      return std::unexpected(std::string("refused"));
    return TestWindow::set_shadow(on);
  }
  int calls = 0;
  int decorations_order = 0;
  int shadow_order = 0;

 private:
  bool refuse_decorations_;
  bool refuse_shadow_;
};

// Sets only the window directory; every other App member keeps its default.
shell::App app_with(std::shared_ptr<shell::LabelledWindowDirectory> directory) {
  shell::App app;
  app.windows = std::move(directory);
  return app;
}

TEST(SetupMainWindow, TurnsDecorationsOffThenShadowOn) {
  auto window = std::make_shared<RefusingWindow>(false, false);
  auto directory = std::make_shared<shell::LabelledWindowDirectory>();
  directory->add(window, {"main"});
  shell::App app = app_with(directory);

  ASSERT_TRUE(setup_main_window(app).has_value());
  EXPECT_EQ(window->decorations, false);
  EXPECT_EQ(window->shadow, true);
  EXPECT_EQ(window->decorations_order, 1);
  EXPECT_EQ(window->shadow_order, 2);
}

TEST(SetupMainWindow, ChangesNothingWithoutAWindowMain) {
  struct Case {
    const char* name;
    const char* window_label;
    std::vector<std::string> webviews;
  };
  // Each case puts one window with the given webviews into the directory. Per these cases, a
  // window counts as "main" only when it is labelled main and holds the single webview main;
  // otherwise the hook still succeeds and neither setter runs.
  const Case cases[] = {
      {"no window labelled main", "other", {"other"}},
      {"main holds a second webview", "main", {"main", "extra"}},
      {"the webview main sits in a window of another label", "other", {"main"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_shared<TestWindow>(c.window_label);
    auto directory = std::make_shared<shell::LabelledWindowDirectory>();
    directory->add(window, c.webviews);
    shell::App app = app_with(directory);
    EXPECT_TRUE(setup_main_window(app).has_value());
    EXPECT_FALSE(window->decorations.has_value());
    EXPECT_FALSE(window->shadow.has_value());
  }
}

TEST(SetupMainWindow, SucceedsWithoutAnyWindows) {
  // Covers both a default App with no directory assigned and one whose directory is empty; both
  // must succeed.
  shell::App app;
  EXPECT_TRUE(setup_main_window(app).has_value());
  shell::App empty = app_with(std::make_shared<shell::LabelledWindowDirectory>());
  EXPECT_TRUE(setup_main_window(empty).has_value());
}

TEST(SetupMainWindow, GoesOnWhenAChangeIsRefused) {
  auto no_frame_refused = std::make_shared<RefusingWindow>(true, false);
  auto no_shadow_refused = std::make_shared<RefusingWindow>(false, true);
  // Each window refuses exactly one change. calls == 2 shows that the second setter still runs
  // after the first fails, and the hook still reports success. The checks after the loop show that
  // the change that was not refused was applied.
  for (auto& window : {no_frame_refused, no_shadow_refused}) {
    auto directory = std::make_shared<shell::LabelledWindowDirectory>();
    directory->add(window, {"main"});
    shell::App app = app_with(directory);
    EXPECT_TRUE(setup_main_window(app).has_value());
    EXPECT_EQ(window->calls, 2);
  }
  EXPECT_EQ(no_frame_refused->shadow, true);
  EXPECT_EQ(no_shadow_refused->decorations, false);
}

}  // namespace
}  // namespace zerovo::startup
