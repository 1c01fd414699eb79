// The module an address belongs to, on Windows: its handle and file from the loader, its
// size and CodeView record from the image's own headers, which stay mapped while it is
// loaded.
#pragma once

#include <string.h>
#include <windows.h>

#include "../module_identity.h"

namespace kavro_windows {

// The CodeView record of a PDB 7.0 reference ("RSDS"), as the debug directory holds it.
struct CodeViewRecord {
  DWORD signature;
  unsigned char guid[16];
  DWORD age;
};

inline void ReadCodeView(const unsigned char* image, const IMAGE_NT_HEADERS* headers,
                         KavroModuleIdentity* out) {
  const IMAGE_DATA_DIRECTORY& directory =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
  if (directory.VirtualAddress == 0 || directory.Size < sizeof(IMAGE_DEBUG_DIRECTORY)) return;
  const auto* entries =
      reinterpret_cast<const IMAGE_DEBUG_DIRECTORY*>(image + directory.VirtualAddress);
  const size_t count = directory.Size / sizeof(IMAGE_DEBUG_DIRECTORY);
  for (size_t i = 0; i < count; ++i) {
    const IMAGE_DEBUG_DIRECTORY& entry = entries[i];
    if (entry.Type != IMAGE_DEBUG_TYPE_CODEVIEW || entry.AddressOfRawData == 0 ||
        entry.SizeOfData < sizeof(CodeViewRecord)) {
      continue;
    }
    CodeViewRecord record;
    memcpy(&record, image + entry.AddressOfRawData, sizeof record);
    if (record.signature != 0x53445352) continue;  // "RSDS"
    memcpy(out->id, record.guid, sizeof record.guid);
    memcpy(out->id + sizeof record.guid, &record.age, sizeof record.age);
    out->idSize = sizeof record.guid + sizeof record.age;
    out->idKind = kKavroModuleIdCodeView;
    return;
  }
}

}  // namespace kavro_windows

// Fills `out` for the loaded module whose image holds `address`; FALSE when none does.
inline BOOL KavroDescribeModuleAt(const void* address, KavroModuleIdentity* out) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(address), &module)) {
    return FALSE;
  }
  memset(out, 0, sizeof *out);
  const auto* image = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  out->base = reinterpret_cast<uintptr_t>(module);
  out->size = headers->OptionalHeader.SizeOfImage;
  out->linkBase = headers->OptionalHeader.ImageBase;
  const DWORD length = GetModuleFileNameA(module, out->path, kKavroModulePathSize);
  out->path[length < kKavroModulePathSize ? length : kKavroModulePathSize - 1] = '\0';
  kavro_windows::ReadCodeView(image, headers, out);
  return TRUE;
}
