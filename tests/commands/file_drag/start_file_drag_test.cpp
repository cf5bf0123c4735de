// start_file_drag through the dispatcher, on real files in a temporary home folder, with the
// test shell's window recording the drags it is asked for.

#include "commands/start_file_drag.hpp"

#include <cerrno>
#include <nlohmann/json.hpp>

#include "commands/drag_image.hpp"
#include "commands/sample_files/printable.hpp"
#include "commands/sample_files/sample_files_fixture.hpp"
#include "shell/channel/event_loop.hpp"

namespace zerovo::testing {
namespace {

using nlohmann::json;

class StartFileDrag : public SampleFilesTest {
 protected:
  // Always the default folder inside the temporary home, whatever the settings hold.
  fs::path folder() const { return home.default_download_folder(); }

  // Sends the path as the command's arguments through the dispatcher, as the page would.
  shell::CommandReply drag(std::string_view path) {
    return call("start_file_drag", path_arguments(path));
  }
  // A successful drag answers JSON null and records exactly one drag: of the canonical path, in
  // copy mode, with the embedded drag image.
  void expect_dragged(const shell::CommandReply& reply, const fs::path& canonical) {
    ASSERT_TRUE(reply.ok) << reply.json_text;
    EXPECT_EQ(reply.json_text, "null");
    TestWindow& window = shell.window();
    EXPECT_EQ(window.drags, 1);
    EXPECT_EQ(window.last_drag_files, std::vector<fs::path>{canonical});
    EXPECT_EQ(window.last_drag_mode, shell::DragMode::copy);
    EXPECT_EQ(window.last_drag_png,
              std::vector<uint8_t>(commands::kDragImagePng.begin(), commands::kDragImagePng.end()));
    // The drag must run on the event loop's thread, not the thread that handled the command.
    EXPECT_EQ(window.drag_thread, shell.loop_thread());
  }
};

// ---- refusals ----

struct Refusal {
  // Doubles as the test name's suffix and as what PrintTo shows.
  std::string name;
  // Makes the files and gives the path text the page sends.
  std::function<std::string(const TempHome&, const fs::path& outside)> prepare;
  // The answer; empty: the system's text for a missing folder.
  std::string text;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const Refusal& c, std::ostream* out) {
  *out << c.name;
}

class StartFileDragRefusal : public StartFileDrag, public ::testing::WithParamInterface<Refusal> {};

TEST_P(StartFileDragRefusal, AnswersItsTextAndStartsNoDrag) {
  // Each case builds its own files and returns the path text to send, which may point anywhere.
  const std::string path = GetParam().prepare(home, outside());
  const auto reply = drag(path);
  EXPECT_FALSE(reply.ok);
  // An empty text is used only by the case where the file exists but the download folder itself
  // does not.
  const std::string expected = GetParam().text.empty() ? os_error_text(ENOENT) : GetParam().text;
  EXPECT_EQ(reply.json_text, error_json(expected)) << printable(path);
  // A refusal must come before any drag is attempted.
  EXPECT_EQ(shell.window().drags, 0);
}

// Joins a name onto the default folder without creating anything.
fs::path in_folder(const TempHome& home, std::string_view name) {
  return home.default_download_folder() / name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartFileDragRefusal,
    ::testing::Values(
        Refusal{"OutsideTheFolder",
                [](const TempHome& home, const fs::path& outside) {
                  fs::create_directories(home.default_download_folder());
                  make_file(outside / "kick.wav", "k");
                  return (outside / "kick.wav").string();
                },
                "File is outside the download folder"},
        Refusal{"SiblingWhoseNameBeginsLikeTheFolder",
                [](const TempHome& home, const fs::path&) {
                  fs::create_directories(home.default_download_folder());
                  // This sibling's name starts with the folder's name. Its refusal shows that
                  // containment is judged by whole path components, not by a text prefix.
                  const fs::path sibling = home.downloads() / "Mirelo Zerovo 2" / "kick.wav";
                  make_file(sibling, "k");
                  return sibling.string();
                },
                "File is outside the download folder"},
        Refusal{"LinkInsidePointingOut",
                [](const TempHome& home, const fs::path& outside) {
                  make_file(outside / "kick.wav", "k");
                  fs::create_directories(home.default_download_folder());
                  // The link itself sits inside the folder, but its target does not. The canonical
                  // path decides.
                  fs::create_symlink(outside / "kick.wav", in_folder(home, "away.wav"));
                  return in_folder(home, "away.wav").string();
                },
                "File is outside the download folder"},
        Refusal{"TheFolderItself",
                [](const TempHome& home, const fs::path&) {
                  fs::create_directories(home.default_download_folder());
                  // The folder passes the containment check but is a directory, so it fails as not
                  // a file.
                  return home.default_download_folder().string();
                },
                "Not a file"},
        Refusal{"ASubfolderWithASampleSuffix",
                [](const TempHome& home, const fs::path&) {
                  // A sample suffix does not make a directory acceptable.
                  fs::create_directories(in_folder(home, "loops.wav"));
                  return in_folder(home, "loops.wav").string();
                },
                "Not a file"},
        Refusal{"MissingInsideTheFolder",
                [](const TempHome& home, const fs::path&) {
                  fs::create_directories(home.default_download_folder());
                  // A missing file answers "File not found" inside the folder, outside it, and
                  // even when the folder is missing too.
                  return in_folder(home, "gone.wav").string();
                },
                "File not found"},
        Refusal{"MissingOutsideTheFolder",
                [](const TempHome& home, const fs::path& outside) {
                  fs::create_directories(home.default_download_folder());
                  return (outside / "gone.wav").string();
                },
                "File not found"},
        Refusal{"MissingWhileTheFolderIsMissingToo",
                [](const TempHome&, const fs::path& outside) {
                  // Neither the file nor the folder exists here, yet the answer is still "File not
                  // found". The file's existence is therefore judged before the folder is looked
                  // at.
                  return (outside / "gone.wav").string();
                },
                "File not found"},
        Refusal{"SuffixFollowedByMore",
                [](const TempHome& home, const fs::path&) {
                  // Only the final suffix counts, and kick.wav.txt ends in .txt.
                  make_file(in_folder(home, "kick.wav.txt"), "k");
                  return in_folder(home, "kick.wav.txt").string();
                },
                "File type not allowed"},
        Refusal{"NoSampleSuffix",
                [](const TempHome& home, const fs::path&) {
                  // .aif is refused while .aiff is accepted below, so suffixes must match whole.
                  make_file(in_folder(home, "notes.aif"), "k");
                  return in_folder(home, "notes.aif").string();
                },
                "File type not allowed"},
        Refusal{"NameThatIsNotUnicode",
                [](const TempHome& home, const fs::path&) {
                  // JSON carries only Unicode, so the page names the file through a link; the
                  // test is made on the canonical path's own name.
                  make_file(in_folder(home, "kick\xFF.wav"), "k");
                  fs::create_symlink(in_folder(home, "kick\xFF.wav"), in_folder(home, "alias.wav"));
                  return in_folder(home, "alias.wav").string();
                },
                "File type not allowed"},
        Refusal{"LinkToASampleWithAnotherSuffix",
                [](const TempHome& home, const fs::path&) {
                  make_file(in_folder(home, "target.txt"), "k");
                  // The link's name ends in .wav but the target's does not. The target's name
                  // decides.
                  fs::create_symlink(in_folder(home, "target.txt"), in_folder(home, "alias.wav"));
                  return in_folder(home, "alias.wav").string();
                },
                "File type not allowed"},
        Refusal{"ExistingFileOutsideWhileTheFolderIsMissing",
                [](const TempHome&, const fs::path& outside) {
                  // The file exists, but resolving the missing folder fails. The answer is then
                  // the system's missing-file text instead of "File not found".
                  make_file(outside / "kick.wav", "k");
                  return (outside / "kick.wav").string();
                },
                ""},
        Refusal{"ANulByteInThePath",
                [](const TempHome& home, const fs::path&) {
                  make_file(in_folder(home, "kick.wav"), "k");
                  // The text after the NUL makes the path name no file, so it is answered as
                  // missing rather than cut short to the existing kick.wav.
                  return in_folder(home, "kick.wav").string() + std::string(1, '\0') + ".txt";
                },
                "File not found"}),
    [](const ::testing::TestParamInfo<Refusal>& param_info) { return param_info.param.name; });

TEST_F(StartFileDrag, BlankPathsAreEmptyYetTheDefaultFolderIsStored) {
  ASSERT_FALSE(fs::exists(home.settings_file()));
  // Plain blanks and multibyte Unicode blanks all trim down to an empty path.
  for (const char* blank : {"", "   ", "\t\n\xE3\x80\x80\xC2\xA0"}) {
    const auto reply = drag(blank);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json_text, error_json("Empty path")) << printable(blank);
  }
  // The folder is resolved, storing the default, even though every path was blank.
  const json settings = json::parse(read_text_file(home.settings_file()));
  EXPECT_EQ(settings["download_folder"], folder().string());
  EXPECT_EQ(shell.window().drags, 0);
}

TEST_F(StartFileDrag, AFolderThatCannotBeResolvedIsAnsweredFirst) {
  // A file where the application-data folder should be: the default folder cannot be stored,
  // and that is the answer, before the path is looked at.
  make_file(folder() / "kick.wav", "k");
  write_text_file(home.app_data(), "in the way");
  // The path itself would be accepted, so the folder's failure is the only reason for the refusal.
  const auto reply = drag((folder() / "kick.wav").string());
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, error_json(os_error_text(ENOTDIR)));
  EXPECT_EQ(shell.window().drags, 0);
}

TEST_F(StartFileDrag, ArgumentErrorsComeBeforeAnything) {
  // Argument errors use the dispatcher's own message format and are raised before the folder is
  // resolved.
  auto reply = call("start_file_drag", R"({"path":7})");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text,
            error_json("invalid args `path` for command `start_file_drag`: invalid type: "
                       "integer `7`, expected a string"));
  reply = call("start_file_drag", "{}");
  EXPECT_EQ(reply.json_text, error_json("invalid args `path` for command `start_file_drag`: "
                                        "command start_file_drag missing required key path"));
  EXPECT_FALSE(fs::exists(home.settings_file())) << "no folder is resolved";
  EXPECT_EQ(shell.window().drags, 0);
}

// ---- drags ----

TEST_F(StartFileDrag, DragsASampleOfTheFolder) {
  make_file(folder() / "kick.wav", "k");
  // The recorded file is compared in canonical form, as every accepted path resolves to it.
  expect_dragged(drag((folder() / "kick.wav").string()), fs::canonical(folder() / "kick.wav"));
}

TEST_F(StartFileDrag, AcceptedForms) {
  struct Accepted {
    std::string name;
    std::function<std::string()> prepare;  // gives the path text the page sends
    fs::path dragged;                      // relative to the folder, or absolute
  };
  const std::vector<Accepted> cases{
      {"upper-case name",
       [&] {
         make_file(folder() / "KICK.WAV", "k");
         return (folder() / "KICK.WAV").string();
       },
       "KICK.WAV"},
      {"blanks around",
       [&] {
         make_file(folder() / "snare.mp3", "s");
         // Blanks, including a multibyte one, are trimmed from both ends before the path is used.
         return " \t\xE3\x80\x80" + (folder() / "snare.mp3").string() + "\n ";
       },
       "snare.mp3"},
      {"nested subfolder",
       [&] {
         make_file(folder() / "a" / "b" / "c" / "hat.flac", "h");
         return (folder() / "a" / "b" / "c" / "hat.flac").string();
       },
       "a/b/c/hat.flac"},
      {"dot-dot inside",
       [&] {
         make_file(folder() / "pad.ogg", "p");
         fs::create_directories(folder() / "sub");
         // The dot-dot resolves back into the folder, so the canonical path is folder/pad.ogg.
         return (folder() / "sub" / ".." / "pad.ogg").string();
       },
       "pad.ogg"},
      {"link outside pointing in",
       [&] {
         make_file(folder() / "bass.aiff", "b");
         fs::create_directories(outside());
         // The link lies outside and ends in .txt, but its target is inside and ends in .aiff.
         // Both containment and suffix are judged on the target.
         fs::create_symlink(folder() / "bass.aiff", outside() / "bass-link.txt");
         return (outside() / "bass-link.txt").string();
       },
       "bass.aiff"},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.name);
    // The window is shared by every case, and expect_dragged demands exactly one drag, so the
    // count is reset each time.
    shell.window().drags = 0;
    const std::string path = c.prepare();
    expect_dragged(drag(path), fs::canonical(folder() / c.dragged));
  }
}

TEST_F(StartFileDrag, TheFolderIsComparedInItsCanonicalForm) {
  // The stored folder names the real one through a link; a path through either is inside.
  const fs::path real = home.root() / "real-samples";
  make_file(real / "kick.wav", "k");
  fs::create_symlink(real, home.root() / "samples-link");
  // The stored folder is the link. A path through the real folder and one through the link both
  // canonicalize to the same file inside the canonical folder.
  set_download_folder((home.root() / "samples-link").string());
  expect_dragged(drag((real / "kick.wav").string()), fs::canonical(real / "kick.wav"));
  shell.window().drags = 0;
  expect_dragged(drag((home.root() / "samples-link" / "kick.wav").string()),
                 fs::canonical(real / "kick.wav"));
}

TEST_F(StartFileDrag, WithoutAHeldButtonNoDragStartsAndTheAnswerIsNull) {
  make_file(folder() / "kick.wav", "k");
  shell.window().button_held = false;
  // Answered like a drag the user cancelled.
  const auto reply = drag((folder() / "kick.wav").string());
  EXPECT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(reply.json_text, "null");
  EXPECT_EQ(shell.window().drags, 0);
  // The path's own refusals still come first.
  const auto missing = drag((folder() / "gone.wav").string());
  // With no button held, a missing file is still refused with its own text rather than answered
  // null.
  EXPECT_EQ(missing.json_text, error_json("File not found"));
}

TEST_F(StartFileDrag, TheFacilitysErrorIsTheAnswer) {
  make_file(folder() / "kick.wav", "k");
  // The drag is attempted, so it counts once, and the window's error text becomes the reply
  // unchanged.
  shell.window().drag_error = "A drag is already in progress";
  const auto reply = drag((folder() / "kick.wav").string());
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, error_json("A drag is already in progress"));
  EXPECT_EQ(shell.window().drags, 1);
}

// ---- the hand-over to the event loop ----

// An event loop that no longer takes tasks, and one that accepts a task and releases it unrun:
// the states of a loop that is shutting down, which the test shell's own loop never reaches
// while a test runs.
class EndedLoop : public shell::EventLoop {
 public:
  // Reporting that the caller is off the loop thread makes the command hand the drag over through
  // post.
  bool on_loop_thread() const override { return false; }
  std::expected<void, std::string> post(shell::Task) override {
    return std::unexpected(std::string("the event loop has ended"));
  }
};

class DroppingLoop : public shell::EventLoop {
 public:
  bool on_loop_thread() const override { return false; }
  std::expected<void, std::string> post(shell::Task task) override {
    // Moving the task into a local destroys it at return without running it, as a loop that is
    // closing would.
    shell::Task released = std::move(task);
    return {};
  }
};

TEST_F(StartFileDrag, AHandOverThatFailsAnswersTheShellsText) {
  make_file(folder() / "kick.wav", "k");
  // Replaces the loop the command posts to. Nothing runs, so the window records no drag.
  shell.set_command_event_loop(std::make_shared<EndedLoop>());
  const auto reply = drag((folder() / "kick.wav").string());
  EXPECT_EQ(reply.json_text, error_json("the event loop has ended"));
  EXPECT_EQ(shell.window().drags, 0);
}

TEST_F(StartFileDrag, ATaskReleasedUnrunIsAFailedDrag) {
  make_file(folder() / "kick.wav", "k");
  shell.set_command_event_loop(std::make_shared<DroppingLoop>());
  const auto reply = drag((folder() / "kick.wav").string());
  // The dropped task takes its reply sender with it, and a reply channel closed without a result
  // is answered as a failed drag.
  EXPECT_EQ(reply.json_text, error_json("Drag operation failed"));
  EXPECT_EQ(shell.window().drags, 0);
}

TEST_F(StartFileDrag, FromAnotherThreadTheDragStillRunsOnTheLoop) {
  make_file(folder() / "kick.wav", "k");
  auto window = std::make_shared<TestWindow>("main");
  // Called directly from the test thread with a window of its own. The drag must still land on the
  // shell's loop thread.
  auto dragged = commands::start_file_drag(*shell.app(), window, (folder() / "kick.wav").string());
  ASSERT_TRUE(dragged) << dragged.error();
  EXPECT_EQ(window->drags, 1);
  EXPECT_EQ(window->drag_thread, shell.loop_thread());
  EXPECT_EQ(window->last_drag_files, std::vector<fs::path>{fs::canonical(folder() / "kick.wav")});
}

TEST_F(StartFileDrag, AResultNobodyWaitsForIsDropped) {
  auto window = std::make_shared<TestWindow>("main");
  window->drag_error = "ignored";
  // The receiver is destroyed at once, so the sender has nobody to deliver to.
  auto [sender, receiver] = shell::reply_channel<commands::DragResult>();
  { auto gone = std::move(receiver); }
  // Runs the task directly. The drag still happens, and its error goes nowhere since nothing waits
  // for it.
  commands::drag_file_on_main_thread(
      commands::DragTask{window, folder() / "kick.wav", std::move(sender)});
  EXPECT_EQ(window->drags, 1);
  // A use count of 1 shows the task no longer holds a reference to the window after running.
  EXPECT_EQ(window.use_count(), 1) << "the task released its window";
}

}  // namespace
}  // namespace zerovo::testing
