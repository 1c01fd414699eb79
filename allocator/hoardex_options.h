// The allocator's opt-in diagnostics settings, read when an instance is built: the
// [Hoardex] section of the configuration file that the module resolves as it does for
// the factory module (none when the host handed the factory module over), then
// HOARDEX_OPTIONS, whose values win. Both take the same keys:
//
//   HOARDEX_OPTIONS=stacks=16:sample=4:stack_creators=0x2002,0x3003
//
// options separated by ':', list items by ','. A key that is not known or a value that
// does not parse is reported, naming the key, and left out; the rest still applies.
// With nothing set every setting is off and the allocator behaves as it always has.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace Kavro {

constexpr uint32_t kMaxStackDepth = 64;
// The frames the profile keeps of each stack when `stacks` is not set.
constexpr uint32_t kProfileStackDepth = 16;
// The widest guard on each side of a block.
constexpr uint32_t kMaxGuardSize = 4096;

// A list of creator IDs.
using CreatorIds = std::vector<uint32_t>;

// The settings of an instance, fixed when it is built: one field for each entry of
// hoardex_options.inc, which declares its key, range, default and meaning.
struct HoardexOptions {
#define HOARDEX_OPTION(Type, field, key, low, high, initial, meaning) Type field = initial;
#include "hoardex_options.inc"

  // Numbers are on when asked for, and whenever stacks, a break or the profile need them.
  bool NumbersOn() const { return numbers || StackDepth() != 0 || breakAt != 0; }
  // The frames kept of each stack: as set, or the profile's when it alone asks for them.
  uint32_t StackDepth() const {
    return stackDepth == 0 && profile ? kProfileStackDepth : stackDepth;
  }
  // The settings that give each block side data in front of it: all but stats=1, which
  // counts from the records.
  bool SideDataOn() const {
    return NumbersOn() || guards != 0 || fill || quarantine != 0 || checkEvery != 0;
  }
  // Anything beyond the plain allocator.
  bool AnyOn() const { return SideDataOn() || stats || reachability; }
};

// The value of an option, by the type of its field; false, leaving `out` as it was, for
// a text that is not one of its values. Nothing else may stand in the text: no sign, no
// blank, no trailing character.
// A flag: 0 or 1.
bool ParseOptionValue(const std::string& text, uint32_t low, uint32_t high, bool& out);
// A decimal number from low to high.
bool ParseOptionValue(const std::string& text, uint32_t low, uint32_t high, uint32_t& out);
// IDs, each decimal or 0x hexadecimal, from low to high, ',' between; none may be empty.
bool ParseOptionValue(const std::string& text, uint32_t low, uint32_t high, CreatorIds& out);

// The kinds of value, as the docs name their values.
enum class OptionType { kFlag, kNumber, kCreatorIds };

template <typename Type>
struct OptionTypeOf;
template <>
struct OptionTypeOf<bool> {
  static constexpr OptionType value = OptionType::kFlag;
};
template <>
struct OptionTypeOf<uint32_t> {
  static constexpr OptionType value = OptionType::kNumber;
};
template <>
struct OptionTypeOf<CreatorIds> {
  static constexpr OptionType value = OptionType::kCreatorIds;
};

// One entry of hoardex_options.inc, as the parser and the docs' check read it.
struct OptionDeclaration {
  const char* key;
  OptionType type;
  uint32_t low;
  uint32_t high;
  const char* meaning;
  // Stores the value in the option's field; false, leaving the options as they were,
  // when it is not one of its values.
  bool (*apply)(const std::string& value, HoardexOptions& options);
};

// Every option, in the order of hoardex_options.inc.
inline constexpr OptionDeclaration kOptionDeclarations[] = {
#define HOARDEX_OPTION(Type, field, key, low, high, initial, meaning) \
  {key,                                                               \
   OptionTypeOf<Type>::value,                                         \
   low,                                                               \
   high,                                                              \
   meaning,                                                           \
   [](const std::string& value, HoardexOptions& options) {            \
     return ParseOptionValue(value, low, high, options.field);        \
   }},
#include "hoardex_options.inc"
};

// Where a setting came from, as the report of a bad one names it.
struct OptionSource {
  std::string name;  // "HOARDEX_OPTIONS", or "[Hoardex] of <file>"
};

// Receives each key or value that is left out: the source, the key, the value (null
// for a key that is not known).
class OptionProblems {
 public:
  virtual void Report(const OptionSource& source, const std::string& key,
                      const std::string* value) = 0;

 protected:
  ~OptionProblems() = default;
};

// Keeps the problems it receives, to pass them on later in the same order: an instance
// reads its settings when it is built, yet only the one that is published reports them.
class HeldOptionProblems final : public OptionProblems {
 public:
  void Report(const OptionSource& source, const std::string& key,
              const std::string* value) override;
  // Passes each problem held on to `problems`, then holds none.
  void PassOn(OptionProblems& problems);

 private:
  struct Problem {
    OptionSource source;
    std::string key;
    bool hasValue;
    std::string value;
  };
  std::vector<Problem> held_;
};

// Applies the options of `text` ("key=value:key=value") to `options`, in order.
void ApplyOptionText(const std::string& text, const OptionSource& source, HoardexOptions& options,
                     OptionProblems& problems);

// Applies section [Hoardex] of `configFile`, in the file's order: each known key (its
// first line; names match whatever their case, as the profile reader matches them) but
// those that the option text `overriding` (may be null) sets, whose values win; each
// other key is reported. Values and the list of keys are read whole, whatever their length.
void ApplyConfigSection(const char* configFile, const char* overriding, HoardexOptions& options,
                        OptionProblems& problems);

// The settings of a new instance: the configuration file's, then the environment's.
HoardexOptions ReadHoardexOptions(OptionProblems& problems);

}  // namespace Kavro
