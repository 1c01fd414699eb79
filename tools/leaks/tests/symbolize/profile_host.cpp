// A host whose heap rises to a peak and falls, with a loop of temporary blocks at the top
// and a tree of 1,000 nodes that it leaks; its log, profile.log beside it, goes through
// the sample factory module. Run with HOARDEX_OPTIONS=profile=1:reachability=1, the final
// report holds the heap profile and the tree told apart, for hoardex-leaks --profile.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_files.h"
#include "kavro/exports.h"
#include "kavro/hoardex.h"
#include "platform.h"
#include "support/profile_workload.h"

namespace {

using Kavro::IHoardex;
using kavro_test::kCreator;
using kavro_test::kOtherCreator;
using kavro_test::kPeakBlocks;
using kavro_test::kPeakBlockSize;
using kavro_test::kTemporaryRounds;
using kavro_test::kTreeNodes;
using kavro_test::Node;

// Each allocating function is the first frame of its stack; called through pointers, so
// that none is inlined or a tail call.
__attribute__((noinline)) void* PeakBlock(IHoardex* allocator) {
  void* block = allocator->Alloc(kCreator, kPeakBlockSize);  // the peak's blocks
  asm volatile("" ::: "memory");
  return block;
}

__attribute__((noinline)) void TemporaryLoop(IHoardex* allocator) {
  for (int i = 0; i < kTemporaryRounds; ++i) {
    void* block = allocator->Alloc(kCreator, 16);  // the temporary blocks
    allocator->Free(block);
  }
  asm volatile("" ::: "memory");
}

__attribute__((noinline)) Node* TreeNode(IHoardex* allocator) {
  auto* node = static_cast<Node*>(allocator->Alloc(kOtherCreator, sizeof(Node)));  // the tree
  if (node != nullptr) std::memset(node, 0, sizeof(Node));
  asm volatile("" ::: "memory");
  return node;
}

void* (*volatile const peakBlock)(IHoardex*) = &PeakBlock;
void (*volatile const temporaryLoop)(IHoardex*) = &TemporaryLoop;
Node* (*volatile const treeNode)(IHoardex*) = &TreeNode;

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

int Fail(const char* what) {
  std::fprintf(stderr, "profile_host: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  const std::string directory = kavro_host::ExecutableDirectory();
  const std::string binaries = directory + "\\..\\bin\\";
  DeleteFileA((directory + "\\profile.log").c_str());
  const std::string ini =
      "[361]\r\nDLL=..\\bin\\sample\\Quorvel.dll\r\n"
      "[Quorvel]\r\nLogFile=profile.log\r\nDebugOutput=0\r\nFileOutput=1\r\n";
  if (!kavro_host::WriteTextFile(directory + "\\Kavro.ini", ini)) return Fail("no Kavro.ini");
  HMODULE factory = LoadLibraryA((binaries + "sample\\Quorvel.dll").c_str());
  HMODULE hoardex = LoadLibraryA((binaries + KAVRO_HOARDEX_FILE).c_str());
  if (factory == nullptr || hoardex == nullptr) return Fail("cannot load the modules");
  Export<Kavro::SetFactoryHandleFn>(hoardex, "SetFactoryHandle")(factory);
  auto* allocator = static_cast<IHoardex*>(
      Export<Kavro::CreateComponentFn>(hoardex, "CreateComponent")(Kavro::kHoardexComponentId, 0));
  if (allocator == nullptr) return Fail("no allocator");
  // The rise, the temporaries at the top, the tree (node i the parent of 2i+1 and 2i+2),
  // the fall; the tree stays.
  std::vector<void*> peak;
  for (int i = 0; i < kPeakBlocks; ++i) peak.push_back(peakBlock(allocator));
  temporaryLoop(allocator);
  std::vector<Node*> tree;
  for (int i = 0; i < kTreeNodes; ++i) tree.push_back(treeNode(allocator));
  for (int i = 0; i < kTreeNodes; ++i) {
    if (tree[i] == nullptr) return Fail("no node");
    if (2 * i + 1 < kTreeNodes) tree[i]->left = tree[2 * i + 1];
    if (2 * i + 2 < kTreeNodes) tree[i]->right = tree[2 * i + 2];
  }
  for (void* block : peak) {
    if (block == nullptr) return Fail("no block");
    allocator->Free(block);
  }
  allocator->Release(1);
  return 0;
}
