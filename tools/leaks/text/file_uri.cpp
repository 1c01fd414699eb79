/*
 * Turns a path into a URI by unifying its slashes, choosing a prefix from its form and
 * percent-encoding the other bytes.
 */
#include "file_uri.h"

#include <cctype>
#include <cstdio>

namespace hoardex_leaks {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string FileUri(std::string path) {
  for (char& c : path) c = c == '\\' ? '/' : c;
  std::string prefix;
  size_t keptColon = std::string::npos;
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    prefix = "file:///";
    keptColon = 1;
  } else if (path.rfind("//", 0) == 0) {
    prefix = "file:";
  } else if (!path.empty() && path[0] == '/') {
    prefix = "file://";
  }
  std::string uri = prefix;
  for (size_t i = 0; i < path.size(); ++i) {
    // Unsigned, so that byte 0xC3 prints as "%C3" and not sign-extended.
    const auto c = static_cast<unsigned char>(path[i]);
    if (Unreserved(c) || i == keptColon) {
      uri += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    }
  }
  return uri;
}

}  // namespace hoardex_leaks
