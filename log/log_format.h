// Repairs a printf-style format that a bounded copy has cut short.
#pragma once

namespace Kavro {

// Ends `format` before its last conversion specification when the end of the text
// leaves that conversion without its conversion character ("...%-8" of a cut
// "...%-8s"). Formatting with such a format is undefined and may read an argument the
// caller never passed; dropping it leaves everything before it as it was. A complete
// "%%" is kept. A format that ends with a complete conversion is not changed.
void DropIncompleteConversion(char* format);

}  // namespace Kavro
