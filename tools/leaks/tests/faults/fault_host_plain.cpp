// The faulty host's three parts on the C runtime's heap in place of the tracked
// allocator, so that the memory tools that watch malloc and free (heaptrack, valgrind's
// memcheck, AddressSanitizer) see the same faults at the same lines: scripts/fault-peers.sh
// runs it under each. The parts are opened with dlopen from their real files, so that
// the tools name their frames.
//   fault_host_plain <folder of the parts>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kavro/hoardex.h"

namespace {

using RunFn = int (*)(Kavro::IHoardex*);

// Alloc and Free as malloc and free; the creator is not kept.
class PlainHeap final : public Kavro::IHoardex {
 public:
  uint32_t GetComponentID() override { return Kavro::kHoardexComponentId; }
  int32_t GetClassConstant() override { return 0; }
  void Release(int) override {}
  int32_t GetAutoFree() override { return 0; }
  void SetAutoFree(int) override {}
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}
  void* Alloc(uint32_t, uint32_t size) override { return size == 0 ? nullptr : std::malloc(size); }
  int32_t Free(void* block) override {
    std::free(block);
    return 1;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fault_host_plain <folder of the parts>\n");
    return 2;
  }
  PlainHeap heap;
  const std::pair<const char*, const char*> parts[] = {{FAULT_PART_A_FILE, "RunParser"},
                                                       {FAULT_PART_B_FILE, "RunCache"},
                                                       {FAULT_PART_C_FILE, "RunCodec"}};
  for (const auto& [file, entry] : parts) {
    void* part = dlopen((std::string(argv[1]) + "/" + file).c_str(), RTLD_NOW);
    const auto run = reinterpret_cast<RunFn>(part == nullptr ? nullptr : dlsym(part, entry));
    if (run == nullptr || run(&heap) != 0) {
      std::fprintf(stderr, "fault_host_plain: %s\n", entry);
      return 1;
    }
  }
  return 0;
}
