// The settings' one table (hoardex_options.inc): the option text's parser takes each
// declared key over exactly its range, and docs/diagnostics.md lists exactly the
// declared keys, with the values and meaning each declares.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocator/hoardex_options.h"
#include "allocator/option_declarations.h"
#include "support/files.h"

namespace kavro_test {
namespace {

using Kavro::HoardexOptions;
using Kavro::kOptionDeclarations;
using Kavro::OptionDeclaration;
using Kavro::OptionType;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// "key=value"
std::string Item(const std::string& key, const std::string& value) {
  std::string item = key;
  item += '=';
  item += value;
  return item;
}

// Each problem as "key=value", or "key" for a key that is not known.
class ProblemList final : public Kavro::OptionProblems {
 public:
  void Report(const Kavro::OptionSource& source, const std::string& key,
              const std::string* value) override {
    EXPECT_EQ(source.name, "test");
    problems.push_back(value != nullptr ? Item(key, *value) : key);
  }

  std::vector<std::string> problems;
};

std::vector<std::string> ProblemsOf(const std::string& text, HoardexOptions& options) {
  ProblemList problems;
  Kavro::ApplyOptionText(text, Kavro::OptionSource{"test"}, options, problems);
  return problems.problems;
}

// The texts of values next to the declared range of a number, each outside it.
std::vector<std::string> JustOutside(const OptionDeclaration& option) {
  std::vector<std::string> texts;
  if (option.low > 0) texts.push_back(std::to_string(option.low - 1));
  texts.push_back(std::to_string(uint64_t{option.high} + 1));
  return texts;
}

TEST(OptionTable, EachKeyTakesItsWholeRangeAndNothingBeyond) {
  for (const OptionDeclaration& option : kOptionDeclarations) {
    SCOPED_TRACE(option.key);
    const std::string key = option.key;
    for (const uint32_t edge : {option.low, option.high}) {
      HoardexOptions options;
      EXPECT_THAT(ProblemsOf(Item(key, std::to_string(edge)), options), IsEmpty()) << edge;
    }
    for (const std::string& value : JustOutside(option)) {
      HoardexOptions options;
      EXPECT_THAT(ProblemsOf(Item(key, value), options), ElementsAre(Item(key, value)));
    }
    // No value, an empty one and one with a blank.
    std::string text = key;
    text += ':';
    text += Item(key, "");
    text += ':';
    text += Item(key, " 1");
    HoardexOptions options;
    EXPECT_THAT(ProblemsOf(text, options),
                ElementsAre(Item(key, ""), Item(key, ""), Item(key, " 1")));
  }
}

TEST(OptionTable, EachValueLandsInItsOwnField) {
  HoardexOptions options;
  EXPECT_THAT(ProblemsOf("numbers=1:stacks=64:sample=7:stack_creators=0x2002,12291:break=9:"
                         "guards=4096:fill=1:quarantine=4294967295:check_every=3:stats=1",
                         options),
              IsEmpty());
  EXPECT_TRUE(options.numbers);
  EXPECT_EQ(options.stackDepth, 64u);
  EXPECT_EQ(options.sample, 7u);
  EXPECT_THAT(options.stackCreators, ElementsAre(0x2002u, 12291u));
  EXPECT_EQ(options.breakAt, 9u);
  EXPECT_EQ(options.guards, 4096u);
  EXPECT_TRUE(options.fill);
  EXPECT_EQ(options.quarantine, 4294967295u);
  EXPECT_EQ(options.checkEvery, 3u);
  EXPECT_TRUE(options.stats);
  // A value left out keeps what the field held; the defaults are those of the table.
  EXPECT_THAT(ProblemsOf("sample=0:stack_creators=1,,2:STACKS=1", options),
              ElementsAre("sample=0", "stack_creators=1,,2", "STACKS"));
  EXPECT_EQ(options.sample, 7u);
  EXPECT_THAT(options.stackCreators, ElementsAre(0x2002u, 12291u));
  EXPECT_EQ(options.stackDepth, 64u);
  const HoardexOptions defaults;
  EXPECT_FALSE(defaults.AnyOn());
  EXPECT_EQ(defaults.sample, 1u);
}

// The docs' table of settings, as its rows stand: "| `key` | values | meaning |".
std::vector<std::string> DocumentedRows() {
  const std::string text = ReadTextFile(JoinPath(ExecutableDirectory(), "diagnostics.md"));
  const std::string heading = "| Key | Values | Meaning |\n|---|---|---|\n";
  size_t start = text.find(heading);
  EXPECT_NE(start, std::string::npos) << "no table of settings in docs/diagnostics.md";
  std::vector<std::string> rows;
  if (start == std::string::npos) return rows;
  for (start += heading.size(); start < text.size() && text[start] == '|';) {
    const size_t end = text.find('\n', start);
    rows.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return rows;
}

// The values of an option as the docs name them, by its type and range.
std::string ValuesText(const OptionDeclaration& option) {
  switch (option.type) {
    case OptionType::kFlag: return "`0`, `1`";
    case OptionType::kNumber:
      return "`" + std::to_string(option.low) + "` to `" + std::to_string(option.high) + "`";
    case OptionType::kCreatorIds: return "IDs, decimal or `0x` hexadecimal, `,` between";
  }
  return "";
}

TEST(OptionTable, TheDocsListExactlyTheDeclaredOptions) {
  std::vector<std::string> declared;
  for (const OptionDeclaration& option : kOptionDeclarations) {
    declared.push_back("| `" + std::string(option.key) + "` | " + ValuesText(option) + " | " +
                       option.meaning + " |");
  }
  EXPECT_THAT(DocumentedRows(), ElementsAreArray(declared));
}

}  // namespace
}  // namespace kavro_test
