// Owners of system handles: each closes what it holds when it goes. The module opens
// files only to ask for their identity, and frees no module.
//
//   FileHandle file(CreateFileA(...));
//   if (!file.IsValid()) return false;
//   WriteFile(file.Get(), ...);  // closed when file goes
#pragma once

#include <utility>

#include "platform.h"

namespace Kavro {

// Traits: Handle, the value that holds nothing (Invalid) and how to close (Close).
template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Handle Get() const { return handle_; }
  bool IsValid() const { return handle_ != Traits::Invalid(); }

  // Closes what is held and holds `handle` instead.
  void Reset(Handle handle = Traits::Invalid()) {
    if (IsValid()) Traits::Close(handle_);
    handle_ = handle;
  }
  // Gives up the handle without closing it.
  Handle Release() { return std::exchange(handle_, Traits::Invalid()); }

 private:
  Handle handle_ = Traits::Invalid();
};

struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle file) { CloseHandle(file); }
};

struct ModuleHandleTraits {
  using Handle = HMODULE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle module) { FreeLibrary(module); }
};

// A file from CreateFileA; INVALID_HANDLE_VALUE holds none.
using FileHandle = UniqueHandle<FileHandleTraits>;
// A module from LoadLibraryA; null holds none.
using ModuleHandle = UniqueHandle<ModuleHandleTraits>;

}  // namespace Kavro
