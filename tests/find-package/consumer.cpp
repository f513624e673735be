// Converts the TOV.SQN named on the command line in memory and checks the
// record file it gives: a complete run writes N+13 records.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <tovconv/tovconv.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string records;
  const tov::RunResult result = tov::convert_in_memory(text.str(), records);
  if (result.exit_status != 0) {
    std::fputs(result.report.c_str(), stderr);
    return 1;
  }
  const auto gears = static_cast<unsigned char>(records.at(tov::kRecordSize));
  std::printf("converted: %zu records for %u gears\n", records.size() / tov::kRecordSize,
              static_cast<unsigned>(gears));
  return records.size() == (gears + 13u) * tov::kRecordSize ? 0 : 1;
}
