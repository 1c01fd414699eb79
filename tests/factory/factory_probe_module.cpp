// FactoryProbe.dll: the framework and a few entries into its factory access.
#include "factory_probe.h"

#include "factory/factory_access.h"
#include "factory/factory_handle.h"

namespace {

using Kavro::IKavroComponentFactory;

// Forwards the exported entries to the framework's factory access inside this module. The release
// kind is a template argument, fixed at compile time, so ProbeOpenHandle picks between two
// instances of OpenHandle by its run-time number.
template <Kavro::FactoryObjectRelease Kind>
IKavroComponentFactory* OpenHandle() {
  Kavro::TKavroPtr<IKavroComponentFactory, Kind> handle(Kavro::LoadFactoryComponentUnlessCached());
  // Copied out before the handle is destroyed: the caller learns what was held but does not keep
  // the handle alive.
  return handle.factory;
}

}  // namespace

IKavroComponentFactory* ProbeOpenHandle(int32_t kind) {
  // Every number other than 0 selects kByHandle.
  return kind == 0 ? OpenHandle<Kavro::FactoryObjectRelease::kNever>()
                   : OpenHandle<Kavro::FactoryObjectRelease::kByHandle>();
}

IKavroComponentFactory* ProbeLoadFactoryComponentUnlessCached() {
  return Kavro::LoadFactoryComponentUnlessCached();
}

IKavroComponentFactory* ProbeFindLoadedFactoryComponent() {
  return Kavro::FindLoadedFactoryComponent();
}
