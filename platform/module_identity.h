// What names the module an address belongs to, for stack frames kept as module and
// offset: enough for a symbolizer, run later and elsewhere, to find the module's binary
// and to tell whether a binary it finds is the one that ran.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum KavroModuleIdKind {
  kKavroModuleIdNone = 0,
  kKavroModuleIdCodeView = 1,  // PE: the CodeView record's PDB GUID (16 bytes) and age (4)
  kKavroModuleIdBuildId = 2,   // ELF: the GNU build-id note's bytes
};

enum { kKavroModulePathSize = 260, kKavroModuleIdSize = 32 };

struct KavroModuleIdentity {
  uintptr_t base;      // the module's handle: the lowest address of its image
  uintptr_t size;      // the bytes of its image from base
  uintptr_t linkBase;  // the address that base stands for in the binary's own numbering
  char path[kKavroModulePathSize];  // Windows form, terminated; cut when longer
  int idKind;                       // a KavroModuleIdKind
  size_t idSize;                    // bytes of id in use
  unsigned char id[kKavroModuleIdSize];
};
