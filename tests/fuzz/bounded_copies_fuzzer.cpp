// TrimBlanks, the bounded copies and JoinPath against a model written from their
// contracts: the same result, the same bytes in the whole destination buffer (a
// refusal leaves it exactly as it was), and no byte touched outside it.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <string>
#include <vector>

#include "factory/path_routines.h"
#include "fuzz_files.h"

namespace {

using kavro_test::Require;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The length of what dest holds, or destSize when no terminator lies within it.
int32_t HeldLength(const char* dest, int32_t destSize) {
  // The search stops at destSize because the buffer may hold no terminator at all.
  const void* end = std::memchr(dest, '\0', static_cast<size_t>(destSize));
  return end == nullptr ? destSize : static_cast<int32_t>(static_cast<const char*>(end) - dest);
}

// The terminator needs a byte of its own: five characters fit a destSize of 6 and are refused at
// 5. All checks come before the write, so a refusal changes nothing.
int32_t ModelCopyBounded(char* dest, int32_t destSize, const char* source) {
  if (dest == nullptr || source == nullptr || destSize <= 0) return 0;
  const std::string text = source;
  if (static_cast<int64_t>(text.size()) >= destSize) return 0;
  std::memcpy(dest, text.c_str(), text.size() + 1);
  return 1;
}

// A count of 4 needs a destSize of at least 5. Bytes after the new terminator keep their old
// values.
int32_t ModelCopyPrefix(char* dest, int32_t destSize, const char* source, int32_t count) {
  if (dest == nullptr || source == nullptr || count <= 0 || destSize <= count) return 0;
  const std::string text = source;
  if (static_cast<int64_t>(text.size()) < count) return 0;  // no count bytes to copy
  std::memcpy(dest, text.data(), static_cast<size_t>(count));
  dest[count] = '\0';
  return 1;
}

// With "abc" held in 6 bytes, two more characters fit (3 + 2 < 6) and three do not. An
// unterminated destination counts as full, so even an empty text is refused.
int32_t ModelAppendBounded(char* dest, int32_t destSize, const char* text) {
  if (dest == nullptr || text == nullptr || destSize <= 0) return 0;
  const int64_t used = HeldLength(dest, destSize);
  const std::string added = text;
  if (used + static_cast<int64_t>(added.size()) >= destSize) return 0;
  std::memcpy(dest + used, added.c_str(), added.size() + 1);
  return 1;
}

// The output is emptied first, so a null, blank or oversized text leaves an empty string and not
// the old content.
void ModelTrimBlanks(const char* text, char* out, int32_t outSize) {
  if (out == nullptr || outSize <= 0) return;
  out[0] = '\0';
  if (text == nullptr) return;
  std::string value = text;
  const size_t first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return;
  // For " \tab " the first kept index is 2 and the last is 3, giving a length of 2.
  value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
  if (static_cast<int64_t>(value.size()) < outSize) {
    std::memcpy(out, value.c_str(), value.size() + 1);
  }
}

// A null, empty or blank directory yields the name alone. Otherwise each append stands or falls by
// itself: with outSize 4, directory "abcd" is refused, yet the separator and name "x" still go in,
// giving "\x".
void ModelJoinPath(const char* directory, const char* name, char* out, int32_t outSize) {
  if (out == nullptr || outSize <= 0) return;
  out[0] = '\0';
  bool blank = true;
  for (const char* c = directory; c != nullptr && *c != '\0'; ++c) blank = blank && IsBlank(*c);
  if (blank) {
    ModelCopyBounded(out, outSize, name);
    return;
  }
  ModelAppendBounded(out, outSize, directory);
  ModelAppendBounded(out, outSize, "\\");
  ModelAppendBounded(out, outSize, name);
}

// A text argument: null, or a string of the input's bytes up to its first NUL.
struct Text {
  bool isNull;
  std::string value;
  const char* get() const { return isNull ? nullptr : value.c_str(); }
};

// The string is drawn even when the argument will be null. Once the input is used up the range
// draw gives its minimum, 0, so the argument is null.
Text TakeText(FuzzedDataProvider& input) {
  const bool isNull = input.ConsumeIntegralInRange<int>(0, 15) == 0;
  std::string value = input.ConsumeRandomLengthString(300);
  // Drawn bytes may include a NUL; cutting there makes value equal to what a C string reader sees.
  value.resize(std::strlen(value.c_str()));
  return {isNull, value};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int operation = input.ConsumeIntegralInRange<int>(0, 4);
  // Reaches below zero so that the refusals of zero and negative sizes are exercised too.
  const int32_t destSize = input.ConsumeIntegralInRange<int32_t>(-2, 300);
  const bool nullDest = input.ConsumeIntegralInRange<int>(0, 15) == 0;
  const int32_t count = input.ConsumeIntegralInRange<int32_t>(-2, 302);
  // The buffer's bytes before the call: the input's, then a fill. Its size is exactly
  // destSize, so that a write past it is caught.
  const size_t bufferSize = destSize > 0 ? static_cast<size_t>(destSize) : 1;
  // A destSize of 0 or less still gets one byte, so a write that had to be refused shows in the
  // comparison.
  std::vector<char> before = input.ConsumeBytes<char>(bufferSize);
  // The fill is not NUL, so short inputs also produce destinations without a terminator.
  before.resize(bufferSize, 'Z');
  const Text first = TakeText(input);
  const Text second = TakeText(input);

  // Both sides start from identical bytes, so any later difference comes from the calls.
  std::vector<char> actual = before;
  std::vector<char> expected = before;
  char* const actualDest = nullDest ? nullptr : actual.data();
  char* const expectedDest = nullDest ? nullptr : expected.data();
  // TrimBlanks and JoinPath return nothing; both results then stay 0 and only the buffers decide.
  int32_t actualResult = 0;
  int32_t expectedResult = 0;
  switch (operation) {
    case 0:
      actualResult = Kavro::CopyBounded(actualDest, destSize, first.get());
      expectedResult = ModelCopyBounded(expectedDest, destSize, first.get());
      break;
    case 1:
      actualResult = Kavro::CopyPrefix(actualDest, destSize, first.get(), count);
      expectedResult = ModelCopyPrefix(expectedDest, destSize, first.get(), count);
      break;
    case 2:
      actualResult = Kavro::AppendBounded(actualDest, destSize, first.get());
      expectedResult = ModelAppendBounded(expectedDest, destSize, first.get());
      break;
    case 3:
      Kavro::TrimBlanks(first.get(), actualDest, destSize);
      ModelTrimBlanks(first.get(), expectedDest, destSize);
      break;
    default:
      Kavro::JoinPath(first.get(), second.get(), actualDest, destSize);
      ModelJoinPath(first.get(), second.get(), expectedDest, destSize);
      break;
  }
  Require(actualResult == expectedResult, "the result differs from the model's");
  // Compares the bytes behind the terminator as well, which a string comparison would miss.
  Require(actual == expected, "the buffer differs from the model's");
  // Only operations 3 and 4 promise a terminated output; a refused copy or append may leave an
  // unterminated buffer as it was.
  if (destSize > 0 && !nullDest && operation >= 3) {
    Require(HeldLength(actual.data(), destSize) < destSize, "the output is not terminated");
  }
  return 0;
}
