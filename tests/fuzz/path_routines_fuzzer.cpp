// The path routines over random paths, in the C locale and in UTF-8 (which, like every
// code page but the double-byte ones, has no lead bytes), against a model that splits
// the path into characters first: a trail byte is never a separator or a colon, and no
// output leaves its buffer or lacks its terminator.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "factory/path_routines.h"
#include "fuzz_files.h"
#include "platform.h"

namespace {

using kavro_test::Require;

// The offsets at which the characters of text begin.
std::vector<size_t> CharacterStarts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size();) {
    starts.push_back(i);
    const bool lead = IsDBCSLeadByte(static_cast<unsigned char>(text[i])) != FALSE;
    i += lead && i + 1 < text.size() ? 2 : 1;
  }
  return starts;
}

// The offset of the last character equal to `wanted`, or npos.
size_t LastCharacter(const std::string& text, char wanted) {
  size_t found = std::string::npos;
  for (size_t start : CharacterStarts(text)) {
    if (text[start] == wanted) found = start;
  }
  return found;
}

size_t ModelLastSeparator(const std::string& path) {
  const size_t backslash = LastCharacter(path, '\\');
  return backslash != std::string::npos ? backslash : LastCharacter(path, '/');
}

int32_t ModelIsRelative(const std::string& path) {
  if (!path.empty() && path[0] == '\\') return 0;
  return LastCharacter(path, ':') == std::string::npos ? 1 : 0;
}

// PathBesideFile's text: the file's directory with its separator, or the whole file
// and a backslash, then the name; each piece only where it fits.
std::string ModelBesideFile(const std::string& file, const std::string& name, int32_t outSize) {
  std::string out;
  const size_t separator = ModelLastSeparator(file);
  if (separator != std::string::npos) {
    if (static_cast<int64_t>(separator) + 1 < outSize) out = file.substr(0, separator + 1);
  } else {
    if (static_cast<int64_t>(file.size()) < outSize) out = file;
    if (static_cast<int64_t>(out.size()) + 1 < outSize) out += '\\';
  }
  if (static_cast<int64_t>(out.size() + name.size()) < outSize) out += name;
  return out;
}

std::string TakePath(FuzzedDataProvider& input) {
  std::string path = input.ConsumeRandomLengthString(300);
  path.resize(std::strlen(path.c_str()));
  return path;
}

void CheckTerminated(const std::vector<char>& buffer, int32_t size) {
  Require(std::memchr(buffer.data(), '\0', static_cast<size_t>(size)) != nullptr,
          "the output is not terminated within its size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool multibyte = input.ConsumeBool();
  Require(std::setlocale(LC_ALL, multibyte ? "C.UTF-8" : "C") != nullptr, "the locale is missing");
  const int32_t outSize = input.ConsumeIntegralInRange<int32_t>(-1, 300);
  const std::string file = TakePath(input);
  const std::string name = TakePath(input);

  const char* separator = Kavro::FindLastSeparator(file.c_str());
  const size_t expected = ModelLastSeparator(file);
  Require(
      expected == std::string::npos ? separator == nullptr : separator == file.c_str() + expected,
      "FindLastSeparator differs from the model");
  Require(Kavro::IsRelativePath(file.c_str()) == ModelIsRelative(file),
          "IsRelativePath differs from the model");
  Require(Kavro::IsBlankText(file.c_str()) == (file.find_first_not_of(" \t") == std::string::npos),
          "IsBlankText differs from the model");

  const size_t bufferSize = outSize > 0 ? static_cast<size_t>(outSize) : 1;
  std::vector<char> out(bufferSize, '\0');
  const int32_t beside = Kavro::PathBesideFile(file.c_str(), name.c_str(), out.data(), outSize);
  Require(beside == (outSize > 0 ? 1 : 0), "PathBesideFile's result");
  if (outSize > 0) {
    CheckTerminated(out, outSize);
    Require(out.data() == ModelBesideFile(file, name, outSize), "PathBesideFile's text");
  }

  std::vector<char> executable(bufferSize, 'Z');
  const int32_t placed = Kavro::PathBesideExecutable(name.c_str(), executable.data(), outSize);
  if (outSize < 2) {
    Require(placed == 0, "PathBesideExecutable accepted a size below 2");
    Require(executable == std::vector<char>(bufferSize, 'Z'), "a refusal wrote");
  } else {
    CheckTerminated(executable, outSize);
    const std::string whole = std::string(Kavro::GetExecutableDirectory()) + "\\" + name;
    const bool fits = static_cast<int64_t>(whole.size()) <= outSize - 2;
    Require(placed == (fits ? 1 : 0), "PathBesideExecutable's result");
    Require(executable.data() == (fits ? whole : std::string()), "PathBesideExecutable's text");
  }
  return 0;
}
