#include <unistd.h>

#include "console.h"

namespace hoardex_leaks {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

void ReadStandardInputAsBytes() {}

}  // namespace hoardex_leaks
