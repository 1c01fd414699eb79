// Each handle's access and share mode are locks that belong to its open file (Linux
// open file description locks), on bytes near the largest offset, where no file holds
// data: they keep nobody from reading or writing, they only answer later opens. Unlike
// process-wide record locks, they are not dropped when another descriptor of the file
// closes, and they conflict between handles of one process too.
//
// There are four marks: "reads", "writes", "denies reading", "denies writing". A mark is
// a range of bytes. A descriptor open for reading holds a mark as a shared lock on its
// first byte; one open only for writing may only take exclusive locks, so it holds one
// byte of the rest that no other holds. An open tests a mark by asking whether any other
// open file holds a lock anywhere in its range. Tests and claims run under an exclusive
// flock of the file (which does not mix with these locks), so two opens at once cannot
// both pass before either holds its marks.
#include "share_mode.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <limits>

#include "error_codes.h"

namespace kavro_posix {
namespace {

enum Mark { kReads, kWrites, kDeniesReading, kDeniesWriting, kMarkCount };

// 1 shared byte and 63 for write-only handles: a 64th write-only handle of one file at
// once is refused.
constexpr off_t kMarkBytes = 64;
constexpr off_t kMarksStart = std::numeric_limits<off_t>::max() - kMarkCount * kMarkBytes;

// The gate is held for a few system calls by any open of this module; an open waits for
// it at most this many times 1 ms, so that a foreign flock held for long fails the open
// rather than hanging it.
constexpr int kGateAttempts = 1000;

struct flock LockOf(short type, Mark mark, off_t firstByte, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarksStart + mark * kMarkBytes + firstByte;
  lock.l_len = length;
  return lock;
}

// The exclusive flock under which an open tests and claims marks, released when it goes.
class OpenGate {
 public:
  explicit OpenGate(int descriptor) : descriptor_(descriptor) {
    const struct timespec pause { 0, 1000000 };
    for (int attempt = 0; attempt < kGateAttempts; ++attempt) {
      if (flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        SetLastErrorFromErrno();
        return;
      }
      nanosleep(&pause, nullptr);
    }
    SetLastError(ERROR_SHARING_VIOLATION);
  }
  ~OpenGate() {
    if (held_) flock(descriptor_, LOCK_UN);
  }
  OpenGate(const OpenGate&) = delete;
  OpenGate& operator=(const OpenGate&) = delete;
  bool held() const { return held_; }

 private:
  const int descriptor_;
  bool held_ = false;
};

// True when no other open file holds `mark`; false with the last error set otherwise.
bool IsFree(int descriptor, Mark mark) {
  struct flock probe = LockOf(F_WRLCK, mark, 0, kMarkBytes);
  if (fcntl(descriptor, F_OFD_GETLK, &probe) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  if (probe.l_type == F_UNLCK) return true;
  SetLastError(ERROR_SHARING_VIOLATION);
  return false;
}

bool Hold(int descriptor, bool readable, Mark mark) {
  if (readable) {
    struct flock lock = LockOf(F_RDLCK, mark, 0, 1);
    if (fcntl(descriptor, F_OFD_SETLK, &lock) == 0) return true;
    SetLastErrorFromErrno();
    return false;
  }
  for (off_t slot = 1; slot < kMarkBytes; ++slot) {
    struct flock lock = LockOf(F_WRLCK, mark, slot, 1);
    if (fcntl(descriptor, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EAGAIN && errno != EACCES) {
      SetLastErrorFromErrno();
      return false;
    }
  }
  SetLastError(ERROR_SHARING_VIOLATION);
  return false;
}

void ReleaseAll(int descriptor) {
  struct flock lock = LockOf(F_UNLCK, kReads, 0, kMarkCount * kMarkBytes);
  fcntl(descriptor, F_OFD_SETLK, &lock);
}

}  // namespace

bool ClaimShareMode(int descriptor, DWORD access, DWORD shareMode) {
  const bool reads = (access & GENERIC_READ) != 0;
  const bool writes = (access & GENERIC_WRITE) != 0;
  if (!reads && !writes) return true;
  const bool deniesReading = (shareMode & FILE_SHARE_READ) == 0;
  const bool deniesWriting = (shareMode & FILE_SHARE_WRITE) == 0;

  const OpenGate gate(descriptor);
  if (!gate.held()) return false;
  if ((reads && !IsFree(descriptor, kDeniesReading)) ||
      (writes && !IsFree(descriptor, kDeniesWriting)) ||
      (deniesReading && !IsFree(descriptor, kReads)) ||
      (deniesWriting && !IsFree(descriptor, kWrites))) {
    return false;
  }
  if ((reads && !Hold(descriptor, reads, kReads)) ||
      (writes && !Hold(descriptor, reads, kWrites)) ||
      (deniesReading && !Hold(descriptor, reads, kDeniesReading)) ||
      (deniesWriting && !Hold(descriptor, reads, kDeniesWriting))) {
    const DWORD error = GetLastError();
    ReleaseAll(descriptor);
    SetLastError(error);
    return false;
  }
  return true;
}

}  // namespace kavro_posix
