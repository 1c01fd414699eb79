#include <fcntl.h>
#include <io.h>

#include "console.h"

namespace hoardex_leaks {

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void ReadStandardInputAsBytes() { _setmode(_fileno(stdin), _O_BINARY); }

}  // namespace hoardex_leaks
