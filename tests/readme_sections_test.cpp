// People write their models from the README's table "What each section
// holds". A TOV.SQN built from that table alone, with a distinct value for
// every target, must convert, and `tovdump --json` must show each value
// under the name (and at the index) the table gives it, with the record
// sizes that the table's integers, reals and texts imply.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json_text.h"
#include "support.h"

namespace tov {
namespace {

using testing::Json;

// ---- The table -------------------------------------------------------------

/// A count a N + b, as the table writes it ("1", "N", "N-1", "3N+1").
struct Count {
  int per_gear = 0;
  int constant = 0;
  int at(int n) const { return per_gear * n + constant; }
  bool is_one() const { return per_gear == 0 && constant == 1; }
};

enum class ReadKind { TextLine, Lines, Integers, Reals, CodeLines };

struct Entry {
  std::vector<std::string> names;  // several: one value of each in turn, per pair
  Count count;
  bool recorded = true;
  int first_column = 0, last_column = 0;  // text fields only
};

struct Read {
  std::string row;      // the table row, for messages
  std::string section;  // "3", "I+11", "N+12"
  ReadKind kind{};
  std::vector<Entry> entries;
  Count total;  // the count column, in values or lines
};

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::size_t at = 1;
  for (std::size_t bar; (bar = row.find('|', at)) != std::string::npos; at = bar + 1)
    out.push_back(trim(std::string_view(row).substr(at, bar - at)));
  return out;
}

Count parse_count(const std::string& text) {
  static const std::regex form(R"((?:(\d*)N)?([+-]?\d+)?)");
  std::smatch m;
  if (text.empty() || !std::regex_match(text, m, form)) {
    ADD_FAILURE() << "not a count: \"" << text << "\"";
    return {};
  }
  Count count;
  if (text.find('N') != std::string::npos)
    count.per_gear = m[1].length() == 0 ? 1 : std::stoi(m[1].str());
  if (m[2].matched) count.constant = std::stoi(m[2].str());
  return count;
}

ReadKind parse_kind(const std::string& text) {
  static const std::map<std::string, ReadKind> kinds{{"text line", ReadKind::TextLine},
                                                     {"lines", ReadKind::Lines},
                                                     {"integers", ReadKind::Integers},
                                                     {"reals", ReadKind::Reals},
                                                     {"code lines", ReadKind::CodeLines}};
  const auto kind = kinds.find(text);
  if (kind == kinds.end()) ADD_FAILURE() << "unknown kind of read: \"" << text << "\"";
  return kind == kinds.end() ? ReadKind::Reals : kind->second;
}

// Entries such as `MODULE` (1), `S6J` (N, not recorded), `TITLE1` (columns
// 1-12) or "for each pair I: `A` then `B` (N-1)", separated by ", ". The whole
// cell must be made of them, so that nothing in it goes unread.
std::vector<Entry> parse_entries(const Read& read, const std::string& text) {
  std::vector<Entry> entries;
  if (read.kind == ReadKind::Lines) return entries;
  static const std::regex entry(
      R"((?:, )?(for each pair I: )?(`[^`]+`(?: then `[^`]+`)*) \(([^)]*)\))");
  static const std::regex name("`([^`]+)`");
  static const std::regex columns(R"(columns (\d+)-(\d+))");
  std::size_t consumed = 0;
  for (auto m = std::sregex_iterator(text.begin(), text.end(), entry); m != std::sregex_iterator();
       ++m) {
    EXPECT_EQ(static_cast<std::size_t>(m->position()), consumed) << "unread text in " << read.row;
    consumed = static_cast<std::size_t>(m->position() + m->length());
    Entry e;
    const std::string names = (*m)[2];
    for (auto n = std::sregex_iterator(names.begin(), names.end(), name);
         n != std::sregex_iterator(); ++n)
      e.names.push_back((*n)[1]);
    EXPECT_EQ(e.names.size() > 1, (*m)[1].matched) << "a group needs \"for each pair I: \"";
    std::string count = (*m)[3];
    std::smatch c;
    if (std::regex_match(count, c, columns)) {
      e.first_column = std::stoi(c[1].str());
      e.last_column = std::stoi(c[2].str());
    } else {
      if (const auto comma = count.find(", not recorded"); comma != std::string::npos) {
        e.recorded = false;
        count.erase(comma);
      }
      e.count = parse_count(count);
    }
    entries.push_back(std::move(e));
  }
  EXPECT_EQ(consumed, text.size()) << "unread text in " << read.row;
  return entries;
}

std::vector<Read> readme_table() {
  const std::string readme = testing::read_file(std::string(TOVCONV_SOURCE_DIR) + "/README.md");
  std::size_t at = readme.find("### What each section holds");
  EXPECT_NE(at, std::string::npos);
  at = readme.find("\n| section | read | values, in order | count |\n", at);
  EXPECT_NE(at, std::string::npos) << "the table's header is not there";
  std::vector<Read> reads;
  if (at == std::string::npos) return reads;
  at = readme.find('\n', readme.find('\n', at + 1) + 1) + 1;  // past the header and the rule
  while (at < readme.size() && readme[at] == '|') {
    const std::size_t end = readme.find('\n', at);
    Read read;
    read.row = readme.substr(at, end - at);
    const std::vector<std::string> c = cells(read.row);
    at = end + 1;
    if (c.size() != 4) {
      ADD_FAILURE() << "a row of " << c.size() << " cells: " << read.row;
      continue;
    }
    read.section = c[0];
    read.kind = parse_kind(c[1]);
    read.entries = parse_entries(read, c[2]);
    std::string total = c[3];
    for (const std::string_view unit : {" lines", " line"}) {
      if (total.ends_with(unit)) total.resize(total.size() - unit.size());
    }
    read.total = parse_count(total);
    reads.push_back(std::move(read));
  }
  return reads;
}

/// The section numbers a row's label stands for at gear count n.
std::vector<int> numbers_of(const std::string& label, int n) {
  if (label == "I+11") {
    std::vector<int> out;
    for (int pair = 1; pair <= n - 1; ++pair)
      out.push_back(pair + 11);
    return out;
  }
  if (label.starts_with("N+")) return {n + std::stoi(label.substr(2))};
  return {std::stoi(label)};
}

// ---- An input from the table, and what tovdump must show --------------------

using Value = std::variant<double, std::string>;

struct ExpectedField {
  std::string name;
  bool scalar = false;
  std::vector<Value> values;
};

struct ExpectedRecord {
  std::vector<ExpectedField> fields;
  std::size_t data_bytes = 0;
};

struct Model {
  std::string text;
  std::map<int, ExpectedRecord> records;
};

// Lines of values, six to a line; a read of no values still takes a line.
void put_values(std::string& text, const std::vector<std::string>& values) {
  if (values.empty()) text += "no values here\n";
  for (std::size_t i = 0; i < values.size(); ++i)
    text += values[i] + (i + 1 == values.size() ? "   last value of the read\n"
                         : i % 6 == 5           ? "\n"
                                                : " ");
}

std::string text_of_width(int serial, int width) {
  std::string text = "T" + std::to_string(serial) + "-";
  while (static_cast<int>(text.size()) < width)
    text += static_cast<char>('a' + text.size() % 26);
  return text.substr(0, static_cast<std::size_t>(width));
}

/// A TOV.SQN for gear count n made from the table alone. Every real is
/// serial + 0.25 with a serial of 100 or more, so S5C is above 2.0 and every
/// pair section is read; integers are serials; texts start with theirs. The
/// sections stand in reverse order, so that section 1 ends the file and a
/// line too few in the table meets the end of the file.
Model model_from(const std::vector<Read>& table, int n) {
  Model model;
  std::vector<std::string> sections;
  int serial = 100;
  const char* const codes = "QWERTYUIOPASDFGHJKLZXCVBNM";
  int code = 0;
  for (std::size_t row = 0; row < table.size();) {
    std::size_t end = row;  // the rows of one section
    while (end < table.size() && table[end].section == table[row].section)
      ++end;
    for (const int number : numbers_of(table[row].section, n)) {
      std::string& text = sections.emplace_back("[rec=" + std::to_string(number) + "]\n");
      ExpectedRecord& record = model.records[number];
      for (std::size_t r = row; r < end; ++r) {
        const Read& read = table[r];
        SCOPED_TRACE(read.row);
        int taken = 0;  // values or lines, for the count column
        switch (read.kind) {
          case ReadKind::TextLine: {
            std::string line;
            for (const Entry& e : read.entries) {
              const int width = e.last_column - e.first_column + 1;
              EXPECT_EQ(static_cast<int>(line.size()), e.first_column - 1)
                  << "a gap before " << e.names[0];
              const std::string field = text_of_width(serial++, width);
              line += field;
              record.fields.push_back({e.names[0], true, {field}});
              record.data_bytes += field.size();
            }
            text += line + "<after the last column>\n";
            taken = 1;
            break;
          }
          case ReadKind::Lines:
            taken = read.total.at(n);
            for (int i = 0; i < taken; ++i)
              text += "a line that is read and not used\n";
            break;
          case ReadKind::CodeLines: {
            ExpectedField codes_field{read.entries.at(0).names.at(0), false, {}};
            for (int i = 0; i < read.entries[0].count.at(n); ++i, ++taken) {
              const char c = codes[code++ % 26];
              text += c + std::string(" the code of gear ") + std::to_string(i + 1) + "\n";
              codes_field.values.emplace_back(std::string(1, c));
            }
            record.fields.push_back(std::move(codes_field));
            record.data_bytes += 6;  // the six gear codes of the record map
            break;
          }
          case ReadKind::Integers:
          case ReadKind::Reals: {
            const bool integers = read.kind == ReadKind::Integers;
            std::vector<std::string> values;
            for (const Entry& e : read.entries) {
              std::vector<ExpectedField> fields;
              for (const std::string& name : e.names)
                fields.push_back({name, e.count.is_one(), {}});
              for (int i = 0; i < e.count.at(n); ++i) {
                for (ExpectedField& field : fields) {
                  const int v = field.name == "NGEAR" ? n : serial++;
                  values.push_back(std::to_string(v) + (integers ? "" : ".25"));
                  field.values.emplace_back(integers ? v : static_cast<double>(v) + 0.25);
                }
              }
              if (!e.recorded) continue;
              for (ExpectedField& field : fields) {
                record.data_bytes += field.values.size() * (integers ? 2 : 4);
                record.fields.push_back(std::move(field));
              }
            }
            put_values(text, values);
            taken = static_cast<int>(values.size());
            break;
          }
        }
        EXPECT_EQ(taken, read.total.at(n)) << "the count column of section " << number;
      }
    }
    row = end;
  }
  model.text = "a train written from the README table\n";
  for (auto section = sections.rbegin(); section != sections.rend(); ++section)
    model.text += *section;
  return model;
}

std::string describe(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return '"' + *text + '"';
  return ::testing::PrintToString(std::get<double>(value));
}

// Compares one JSON value with what was written; reals as 32-bit floats.
bool same(const Json& json, const Value& expected) {
  if (const auto* text = std::get_if<std::string>(&expected))
    return json.is_string() && testing::bytes_of(json) == *text;
  return json.is_number() &&
         static_cast<float>(json.get<double>()) == static_cast<float>(std::get<double>(expected));
}

void check_record(const Json& json, int number, const ExpectedRecord& expected) {
  SCOPED_TRACE("record " + std::to_string(number));
  ASSERT_EQ(json.value("written", false), true);
  ASSERT_TRUE(json.contains("data_bytes") && json["data_bytes"].is_number());
  EXPECT_EQ(json["data_bytes"].get<double>(), static_cast<double>(expected.data_bytes));

  ASSERT_TRUE(json.contains("fields") && json["fields"].is_object());
  const Json& fields = json["fields"];
  std::vector<std::string> names, expected_names;
  for (const auto& [name, value] : fields.items())
    names.push_back(name);
  for (const ExpectedField& field : expected.fields)
    expected_names.push_back(field.name);
  ASSERT_EQ(names, expected_names);

  for (const ExpectedField& want : expected.fields) {
    const Json& got = fields[want.name];
    if (want.scalar) {
      ASSERT_EQ(want.values.size(), 1u);
      EXPECT_TRUE(same(got, want.values[0])) << want.name << " is not " << describe(want.values[0]);
      continue;
    }
    ASSERT_TRUE(got.is_array()) << want.name << " is not a list";
    ASSERT_EQ(got.size(), want.values.size()) << want.name;
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(same(got[i], want.values[i]))
          << want.name << "(" << i + 1 << ") is not " << describe(want.values[i]);
  }
}

TEST(ReadmeSections, AnInputWrittenFromTheTableConverts) {
  const std::vector<Read> table = readme_table();
  ASSERT_FALSE(table.empty());
  ASSERT_FALSE(HasFailure()) << "the table cannot be read";
  for (const int n : {1, 2, 5, 6}) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const Model model = model_from(table, n);
    testing::TempDir dir;
    testing::write_file(dir / "TOV.SQN", model.text);
    const testing::ProcessResult converted = testing::run_tovconv(dir.path());
    ASSERT_EQ(converted.exit_status, 0) << converted.err << "\n" << model.text;
    ASSERT_EQ(converted.err, "");

    const testing::ProcessResult dumped =
        testing::run_program(dir.path(), TOVDUMP_BINARY, {"--json", "TOV.INT"});
    ASSERT_EQ(dumped.exit_status, 0) << dumped.err;
    const Json json = testing::parse_json(dumped.out);
    ASSERT_TRUE(json.is_object());

    ASSERT_TRUE(json.contains("records") && json["records"].is_array());
    const Json& records = json["records"];
    ASSERT_EQ(records.size(), model.records.size());
    for (const Json& record : records) {
      ASSERT_TRUE(record.contains("record") && record["record"].is_number_integer());
      const int number = record["record"].get<int>();
      ASSERT_EQ(model.records.count(number), 1u) << "record " << number;
      check_record(record, number, model.records.at(number));
    }
  }
}

}  // namespace
}  // namespace tov
