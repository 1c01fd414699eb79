// FactoryProbe.dll: the framework and a few entries into its factory access.
#include "factory_probe.h"

#include "factory/factory_access.h"
#include "factory/factory_handle.h"

namespace {

using Kavro::IKavroComponentFactory;

template <int Kind>
IKavroComponentFactory* OpenHandle() {
  Kavro::TKavroPtr<IKavroComponentFactory, Kind> handle;
  return handle.factory;
}

}  // namespace

IKavroComponentFactory* ProbeOpenHandle(int32_t kind) {
  return kind == 0 ? OpenHandle<0>() : OpenHandle<1>();
}

IKavroComponentFactory* ProbeObtainFactoryComponent() { return Kavro::ObtainFactoryComponent(); }

IKavroComponentFactory* ProbeFindLoadedFactoryComponent() {
  return Kavro::FindLoadedFactoryComponent();
}
