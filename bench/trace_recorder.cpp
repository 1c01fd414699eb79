// An LD_PRELOAD recorder of malloc, calloc, realloc and free, for the replay benchmark
// (allocation_trace.h has the format). With KAVRO_TRACE_DIR set, each process writes
// its calls to <dir>/<pid>.trace; without it, it records nothing. It calls the C
// library's own entry points, takes no memory itself, and writes with write(2) from a
// buffer of its own. The last buffer is written when the process exits through exit;
// a process that ends with _exit or by a signal loses its last 4,096 events at most.
//   KAVRO_TRACE_DIR=/tmp/traces LD_PRELOAD=libkavro_trace_recorder.so program ...
#include <fcntl.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include "allocation_trace.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {

using kavro_trace::Event;
using kavro_trace::Kind;

constexpr size_t kBufferEvents = 4096;
constexpr size_t kPathBytes = 4096;

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
const char* directory = nullptr;  // null: record nothing
int file = -1;                    // this process's trace, opened at its first event
bool failed = false;              // the file could not be opened or written: stop
size_t used = 0;
Event buffer[kBufferEvents];

void WriteAll(const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0 && !failed) {
    const ssize_t written = write(file, next, count);
    if (written <= 0) {
      failed = true;
      return;
    }
    next += written;
    count -= static_cast<size_t>(written);
  }
}

// <directory>/<pid>.trace, built by hand: the formatting functions may take memory.
bool OpenFile() {
  char path[kPathBytes];
  size_t length = 0;
  for (const char* c = directory; *c != '\0' && length < kPathBytes - 32; ++c) path[length++] = *c;
  path[length++] = '/';
  char digits[24];
  size_t count = 0;
  for (unsigned long pid = static_cast<unsigned long>(getpid()); pid > 0 || count == 0; pid /= 10)
    digits[count++] = static_cast<char>('0' + pid % 10);
  while (count > 0) path[length++] = digits[--count];
  for (const char* c = ".trace"; *c != '\0'; ++c) path[length++] = *c;
  path[length] = '\0';
  file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return false;
  WriteAll(kavro_trace::kSignature, sizeof kavro_trace::kSignature);
  return !failed;
}

void Flush() {
  if (used == 0 || failed) return;
  if (file < 0 && !OpenFile()) {
    failed = true;
    return;
  }
  WriteAll(buffer, used * sizeof(Event));
  used = 0;
}

void Note(Kind kind, uint64_t size, const void* address, const void* previous) {
  if (directory == nullptr) return;
  pthread_mutex_lock(&lock);
  buffer[used++] = kavro_trace::MakeEvent(kind, size, reinterpret_cast<uintptr_t>(address),
                                          reinterpret_cast<uintptr_t>(previous));
  if (used == kBufferEvents) Flush();
  pthread_mutex_unlock(&lock);
}

// Around fork the lock is held, so that the child gets a consistent buffer; the child
// drops the parent's events and file and starts a trace of its own.
void BeforeFork() { pthread_mutex_lock(&lock); }
void InParent() { pthread_mutex_unlock(&lock); }
void InChild() {
  if (file >= 0) close(file);
  file = -1;
  used = 0;
  failed = false;
  pthread_mutex_unlock(&lock);
}

__attribute__((constructor)) void Start() {
  directory = getenv("KAVRO_TRACE_DIR");
  if (directory != nullptr && *directory == '\0') directory = nullptr;
  if (directory != nullptr) pthread_atfork(BeforeFork, InParent, InChild);
}

__attribute__((destructor)) void Finish() {
  pthread_mutex_lock(&lock);
  Flush();
  pthread_mutex_unlock(&lock);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  if (block != nullptr) Note(Kind::kAlloc, size, block, nullptr);
  return block;
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  if (block != nullptr) Note(Kind::kAlloc, uint64_t{count} * size, block, nullptr);
  return block;
}

__attribute__((visibility("default"))) void* realloc(void* previous, size_t size) {
  void* block = __libc_realloc(previous, size);
  if (block != nullptr) {
    Note(previous != nullptr ? Kind::kRealloc : Kind::kAlloc, size, block, previous);
  } else if (previous != nullptr && size == 0) {
    Note(Kind::kFree, 0, previous, nullptr);  // realloc(p, 0) frees p
  }
  return block;
}

__attribute__((visibility("default"))) void free(void* block) {
  if (block != nullptr) Note(Kind::kFree, 0, block, nullptr);
  __libc_free(block);
}

}  // extern "C"
