// Writes the generated inputs of the test suite into a folder, one TOV.SQN
// text per file, for tests outside this suite that compare other builds of
// the converter with this one: complete trains of every gear count, with and
// without pair sections, and each of them cut short, spoilt by a bad value or
// given CRLF line ends, so that failures are compared as well as successes.
//
//   tovconv_write_inputs FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "train_input.h"

namespace {

namespace fs = std::filesystem;
using tov::testing::lines_of;

struct Input {
  std::string name;
  std::string text;
};

std::string joined(const std::vector<std::string>& lines, const std::string& line_end) {
  std::string text;
  for (const std::string& line : lines)
    text += line + line_end;
  return text;
}

// The first value of the line in the middle of the input.
std::string with_value_replaced(const std::string& text, const std::string& value) {
  std::vector<std::string> lines = lines_of(text);
  for (std::size_t i = lines.size() / 2; i < lines.size(); ++i) {
    if (!lines[i].empty() && lines[i][0] != '[' && lines[i].find_first_of("0123456789") == 0) {
      lines[i] = value + lines[i].substr(std::min(lines[i].find(' '), lines[i].size()));
      break;
    }
  }
  return joined(lines, "\n");
}

// A whole input and its variants: cut after every fifth of its lines, a bad
// value in the middle, CRLF line ends.
void add_with_variants(std::vector<Input>& inputs, const std::string& name,
                       const std::string& text) {
  inputs.push_back({name, text});
  const std::vector<std::string> lines = lines_of(text);
  for (int fifth = 1; fifth < 5; ++fifth) {
    const std::vector<std::string> head(
        lines.begin(), lines.begin() + static_cast<long>(lines.size() * fifth / 5));
    inputs.push_back({name + "-cut" + std::to_string(fifth), joined(head, "\n")});
  }
  const char* bad_values[] = {"1.2.3", "x", "1e99", "40000", "3*", "'text'"};
  for (int i = 0; const char* value : bad_values)
    inputs.push_back({name + "-bad" + std::to_string(++i), with_value_replaced(text, value)});
  inputs.push_back({name + "-crlf", joined(lines, "\r\n")});
}

std::vector<Input> generated_inputs() {
  using namespace tov::testing;
  std::vector<Input> inputs;
  for (int n = -2; n <= 7; ++n) {
    const std::string count = n < 0 ? "m" + std::to_string(-n) : std::to_string(n);
    add_with_variants(inputs, "distinct-n" + count, Train(n).text());
    if (n >= 2) {
      std::vector<std::string> s5c;
      for (int pair = 1; pair < n; ++pair)
        s5c.push_back(pair % 2 ? "1.0" : "2.5");
      inputs.push_back({"distinct-n" + count + "-some-pairs", Train(n, s5c).text()});
    }
    complete_runs::Train train = complete_runs::standard_train(static_cast<std::int16_t>(n));
    add_with_variants(inputs, "standard-n" + count, complete_runs::make_input(train));
    for (float& s5c : train.s5c)
      s5c = 3.0f;
    inputs.push_back({"standard-n" + count + "-pairs", complete_runs::make_input(train)});
    train.every_pair_section = true;
    train.final_marker = false;
    inputs.push_back({"standard-n" + count + "-no-final", complete_runs::make_input(train)});
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tovconv_write_inputs FOLDER\n");
    return 2;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  int written = 0;
  for (const Input& input : generated_inputs()) {
    std::ofstream out(folder / (input.name + ".sqn"), std::ios::binary | std::ios::trunc);
    out << input.text;
    if (!out) {
      std::fprintf(stderr, "tovconv_write_inputs: cannot write %s\n", input.name.c_str());
      return 1;
    }
    ++written;
  }
  std::printf("%d inputs in %s\n", written, folder.c_str());
  return 0;
}
