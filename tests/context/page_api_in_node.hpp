#pragma once
// Runs the embedded page-API texts in a JavaScript engine when one is on the machine (node):
// a test's script loads the page's world (0.js, 1.js, 2.js) and the channel's world
// (channel.js, call key "KEY") into contexts of its own, joined as the test needs, and prints
// one JSON text. The shell's own end-to-end tests run the same texts in the real webview.

#include <unistd.h>

#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "context_fixture.hpp"
#include "shell/channel/call_key.hpp"

namespace zerovo::context::testing {

inline bool node_available() {
  return std::system("command -v node >/dev/null 2>&1") == 0;
}

// Writes the texts, with `origins` as the page origins written into them, and `run_js` into a
// fresh folder named after `name`, runs node on run.js and gives what it printed as JSON (or
// the reason there is none: node's own output). The folder is removed either way.
inline std::expected<nlohmann::json, std::string> run_page_api_in_node(std::string_view name,
                                                                       std::string_view origins,
                                                                       std::string_view run_js) {
  namespace fs = std::filesystem;
  const auto& scripts = shared_context().page_api_scripts;
  const fs::path dir =
      fs::temp_directory_path() / ("zerovo-" + std::string(name) + "-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto written = [&](std::string_view text) {
    return shell::with_placeholder(text, shell::kPageOriginsPlaceholder, std::string(origins));
  };
  for (size_t i = 0; i < scripts.size(); ++i)
    std::ofstream(dir / (std::to_string(i) + ".js")) << written(scripts[i]);
  std::ofstream(dir / "channel.js")
      << shell::with_call_key(written(shared_context().page_api_channel_script), "KEY");
  std::ofstream(dir / "run.js") << run_js;
  const std::string command =
      "node " + (dir / "run.js").string() + " > " + (dir / "out.json").string() + " 2>&1";
  const int status = std::system(command.c_str());
  const std::string printed = read_file(dir / "out.json");
  fs::remove_all(dir);
  auto out = nlohmann::json::parse(printed, nullptr, false);
  if (status != 0 || out.is_discarded())
    return std::unexpected("node: " + printed);
  return out;
}

}  // namespace zerovo::context::testing
