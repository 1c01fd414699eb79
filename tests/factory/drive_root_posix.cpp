/*
 * Returns an empty string as drive root and changes no directory.
 */
#include "planted_module.h"

namespace kavro_test {

std::string RootOfTheCurrentDrive() { return std::string(); }

}  // namespace kavro_test
