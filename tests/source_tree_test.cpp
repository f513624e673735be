// The floors of src/ as docs/DEVELOPING.md's table of the source tree lists
// them: each folder includes only the folders above it, src/driver serves the
// tovconv program alone, and the programs reach the library through its one
// face, <tovconv/tovconv.h>.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support.h"

namespace tov {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = TOVCONV_SOURCE_DIR;

// The folders of src/ in the order of the table.
std::vector<std::string> floors() {
  const std::string developing = testing::read_file(kSource / "docs/DEVELOPING.md");
  const std::regex row("\\n\\| `src/([a-z_]+)` \\|");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(developing.begin(), developing.end(), row);
       it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// The project headers a file includes with quotes, as paths from src/.
std::vector<std::string> quoted_includes(const fs::path& file) {
  const std::string text = testing::read_file(file);
  const std::regex include("#include \"([^\"]+)\"");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), include);
       it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    // Headers name their neighbours relatively, sources from src/.
    const fs::path from_src = name.starts_with("../") || name.find('/') == std::string::npos
                                  ? fs::relative(file.parent_path() / name, kSource / "src")
                                  : fs::path(name);
    out.push_back(from_src.lexically_normal().generic_string());
  }
  return out;
}

std::vector<fs::path> sources_under(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) out.push_back(entry.path());
  }
  return out;
}

TEST(SourceTree, EachFloorIncludesOnlyTheFloorsBelowIt) {
  const std::vector<std::string> order = floors();
  ASSERT_GE(order.size(), 5u) << "docs/DEVELOPING.md lacks the table of the source tree";
  ASSERT_EQ(order.front(), "core");
  ASSERT_EQ(order.back(), "driver");
  std::map<std::string, std::size_t> rank;
  for (std::size_t i = 0; i < order.size(); ++i)
    rank[order[i]] = i;
  int includes = 0;
  for (const fs::path& file : sources_under(kSource / "src")) {
    const std::string folder = fs::relative(file, kSource / "src").begin()->string();
    if (folder == "tovconv.h") continue;  // the umbrella, above every floor
    SCOPED_TRACE(fs::relative(file, kSource).string());
    ASSERT_TRUE(rank.count(folder)) << "src/" << folder << " is not in the table";
    for (const std::string& header : quoted_includes(file)) {
      const std::string target = fs::path(header).begin()->string();
      ASSERT_TRUE(rank.count(target)) << header;
      EXPECT_LE(rank[target], rank[folder]) << "includes " << header << ", a floor above";
      // Side by side: neither uses the other.
      const bool side_by_side = (folder == "check" && target == "model_text") ||
                                (folder == "model_text" && target == "check");
      EXPECT_FALSE(side_by_side) << "includes " << header;
      ++includes;
    }
  }
  EXPECT_GT(includes, 100);
}

TEST(SourceTree, ProgramsIncludeOnlyTheLibrarysFace) {
  const std::vector<fs::path> programs{
      kSource / "tools/tovdump.cpp", kSource / "src/driver/main.cpp",
      kSource / "web/module/bindings.cpp", kSource / "python/module.cpp"};
  for (const fs::path& file : programs) {
    SCOPED_TRACE(file.string());
    const std::string text = testing::read_file(file);
    EXPECT_NE(text.find("#include <tovconv/tovconv.h>"), std::string::npos);
    for (const std::string& header : quoted_includes(file))
      EXPECT_TRUE(file.parent_path().filename() == "driver" && header.starts_with("driver/"))
          << "includes " << header;
  }
  for (const fs::path& dir :
       {kSource / "src", kSource / "tools", kSource / "web/module", kSource / "python"}) {
    for (const fs::path& file : sources_under(dir)) {
      if (file.parent_path().filename() == "driver") continue;
      for (const std::string& header : quoted_includes(file))
        EXPECT_FALSE(header.starts_with("driver/"))
            << fs::relative(file, kSource).string() << " includes " << header;
    }
  }
}

}  // namespace
}  // namespace tov
