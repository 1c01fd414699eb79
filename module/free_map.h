// The host's request to release the components that are free to go.
#pragma once

namespace Kavro {

// KavroDllFreeMap: under the module lock, releases (force 0) every recorded component
// whose auto-free flag is set.
void ReleaseAutoFreeComponents() noexcept;

}  // namespace Kavro
