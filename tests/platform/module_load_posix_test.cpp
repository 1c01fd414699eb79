// Loading a module on POSIX: one look at its name, so that whatever the name becomes
// meanwhile the load cannot wait on it, and the module list still knows the module by
// its file.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform.h"
#include "support/files.h"

namespace {

using kavro_test::ScratchDirectory;

constexpr const char* kProbe = "PlatformProbe.dll";

std::string NativeOf(const std::string& modulePath) {
  std::string path = modulePath.substr(2);  // without Z:
  for (char& c : path) c = c == '\\' ? '/' : c;
  return path;
}

std::string ProbePath() { return kavro_test::JoinPath(kavro_test::ExecutableDirectory(), kProbe); }

std::string ModuleFileName(HMODULE module) {
  char path[1024] = {};
  const DWORD length = GetModuleFileNameA(module, path, sizeof path - 1);
  return std::string(path, length);
}

int OpenDescriptors() {
  int count = 0;
  DIR* directory = opendir("/proc/self/fd");
  if (directory == nullptr) return -1;
  while (readdir(directory) != nullptr) ++count;
  closedir(directory);
  return count;
}

// Points `link` at `target`, in one step: a new link renamed over the old one.
void PointLink(const std::string& link, const std::string& target) {
  const std::string next = link + ".next";
  unlink(next.c_str());
  if (symlink(target.c_str(), next.c_str()) == 0) rename(next.c_str(), link.c_str());
}

// Another process swaps a module's name between an empty regular file and a FIFO, as
// fast as it can, while the module is loaded by that name again and again. A load that
// looks at the name twice (is it a regular file? then load it) meets the FIFO at the
// second look now and then, and waits there for a writer that never comes.
TEST(PosixModuleLoad, ANameSwappedToAFifoNeverHoldsTheLoad) {
  ScratchDirectory scratch("swapped-module");
  const std::string empty = NativeOf(scratch.Write("empty.dll", ""));
  const std::string fifo = NativeOf(scratch.PathOf("fifo.dll"));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string linkName = scratch.PathOf("Quorvel.dll");
  const std::string link = NativeOf(linkName);
  PointLink(link, empty);

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    for (bool toFifo = true; !stop.load(); toFifo = !toFifo) PointLink(link, toFifo ? fifo : empty);
  });
  constexpr int kLoads = 20000;
  std::atomic<int> loads{0};
  std::atomic<int> loaded{0};
  std::thread loader([&] {
    for (; loads.load() < kLoads && !stop.load(); ++loads) {
      if (LoadLibraryA(linkName.c_str()) != nullptr) ++loaded;
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (loads.load() < kLoads && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int done = loads.load();
  stop = true;
  swapper.join();
  // A load that waits on the FIFO is let go by a writer, so that the test ends.
  for (int tries = 0; tries < 1000 && loads.load() == done && done < kLoads; ++tries) {
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  loader.join();
  EXPECT_EQ(done, kLoads) << "a load waited on the FIFO after " << done << " loads";
  EXPECT_EQ(loaded.load(), 0) << "neither an empty file nor a FIFO is a module";
  unlink(link.c_str());
  unlink((link + ".next").c_str());
  unlink(fifo.c_str());
}

// The module loaded through a link is the file itself: one handle whatever name loads
// it, its base name and path are the file's, loading it again keeps nothing open, and
// the last FreeLibrary leaves no descriptor behind.
TEST(PosixModuleLoad, AModuleLoadedThroughALinkIsKnownByItsFile) {
  ScratchDirectory scratch("linked-module");
  const std::string linkName = scratch.PathOf("Linked.dll");
  ASSERT_EQ(symlink(NativeOf(ProbePath()).c_str(), NativeOf(linkName).c_str()), 0);
  const int descriptors = OpenDescriptors();

  HMODULE linked = LoadLibraryA(linkName.c_str());
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(LoadLibraryA(ProbePath().c_str()), linked);
  EXPECT_EQ(LoadLibraryA(kProbe), linked) << "found loaded by its base name";
  EXPECT_EQ(GetModuleHandleA("platformprobe.dll"), linked);
  EXPECT_EQ(GetModuleHandleA("Linked.dll"), nullptr) << "the link's name is no module's";
  EXPECT_EQ(ModuleFileName(linked), ProbePath());
  EXPECT_NE(GetProcAddress(linked, "ProbeEvents"), nullptr);
  const int whileLoaded = OpenDescriptors();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(LoadLibraryA(linkName.c_str()), linked);
  EXPECT_EQ(OpenDescriptors(), whileLoaded) << "a load of a loaded module keeps no descriptor";

  for (int i = 0; i < 103; ++i) ASSERT_TRUE(FreeLibrary(linked));
  EXPECT_EQ(GetModuleHandleA(kProbe), nullptr) << "the last FreeLibrary unloads";
  EXPECT_EQ(OpenDescriptors(), descriptors);
  unlink(NativeOf(linkName).c_str());
}

// A backslash in a folder's name is no separator here, and Windows has no name for such
// a folder: a module there has no path to give (the name turned to Windows form would
// lead to other folders).
TEST(PosixModuleLoad, APathWithABackslashInANameHasNoWindowsForm) {
  ScratchDirectory scratch("backslash-folder");
  const std::string folder = NativeOf(scratch.path()) + "/app\\bin";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string copy = folder + "/" + kProbe;
  {
    std::ifstream from(NativeOf(ProbePath()), std::ios::binary);
    std::ofstream to(copy, std::ios::binary);
    to << from.rdbuf();
  }
  void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  HMODULE module = GetModuleHandleA(kProbe);
  ASSERT_NE(module, nullptr);
  char path[1024] = "untouched";
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleFileNameA(module, path, sizeof path), 0u) << path;
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  dlclose(handle);
  std::remove(copy.c_str());
  rmdir(folder.c_str());
}

}  // namespace
