#pragma once
// A fresh home folder in a temporary directory for one test: HOME points at it and the XDG
// variables are cleared, so known folders, the settings file and the download folder all live
// inside it and vanish with it.

#include <filesystem>
#include <string>

namespace zerovo::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path downloads() const { return home() / "Downloads"; }
  std::filesystem::path music() const { return home() / "Music"; }
  std::filesystem::path app_data() const {
    return home() / ".local" / "share" / "com.mirelotavrin.zerovo";
  }
  std::filesystem::path settings_file() const { return app_data() / "mirelo-settings.json"; }
  std::filesystem::path default_download_folder() const { return downloads() / "Mirelo Zerovo"; }

 private:
  std::filesystem::path root_;
  std::string saved_home_;
  bool had_home_ = false;
};

// Whole-file helpers for test fixtures.
std::string read_text_file(const std::filesystem::path& path);
void write_text_file(const std::filesystem::path& path, std::string_view text);

}  // namespace zerovo::testing
