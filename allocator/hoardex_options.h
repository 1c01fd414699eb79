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
