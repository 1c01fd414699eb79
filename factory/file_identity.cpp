#include "file_identity.h"

#include "path_routines.h"
#include "platform.h"
#include "unique_handle.h"

namespace Kavro {
namespace {

struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

// The identity of the file at path, opened for neither reading nor writing and shared
// in every way, so that no other opener is disturbed; false when there is none.
bool IdentityOf(const char* path, FileIdentity& identity) {
  if (!IsAbsoluteFilePath(path)) return false;
  const FileHandle file(CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!file.IsValid() || GetFileInformationByHandle(file.Get(), &information) == FALSE) {
    return false;
  }
  identity.volume = information.dwVolumeSerialNumber;
  identity.indexHigh = information.nFileIndexHigh;
  identity.indexLow = information.nFileIndexLow;
  return true;
}

}  // namespace

bool IsSameFile(const char* left, const char* right) {
  FileIdentity leftIdentity;
  FileIdentity rightIdentity;
  if (IdentityOf(left, leftIdentity) && IdentityOf(right, rightIdentity)) {
    return leftIdentity.volume == rightIdentity.volume &&
           leftIdentity.indexHigh == rightIdentity.indexHigh &&
           leftIdentity.indexLow == rightIdentity.indexLow;
  }
  return IsSamePath(left, right);
}

}  // namespace Kavro
