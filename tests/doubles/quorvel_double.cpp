// The test double factory module. See quorvel_double.h.
#include "doubles/quorvel_double.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "context/debug_message.h"
#include "kavro/export.h"
#include "kavro/exports.h"

namespace {

using Kavro::FormatAddress;
using Kavro::HexCase;
using Kavro::IKavroComponentFactory;
using Kavro::LogFileRecord;

// Everything a test can set about the double's answers. The initialisers are the defaults, because
// DoubleReset assigns a fresh Script over the global one.
struct Script {
  bool createReturnsNull = false;
  bool queryReturnsNull = false;
  int32_t isHeldResult = 0;
  int32_t createDelayMilliseconds = 0;
  int32_t debugFlag = 0;
  int32_t fileFlag = 0;
  bool handOutRecord = false;
  // Handed out by address, so whoever holds the pointer also sees later changes by
  // DoubleSetLogBinding or DoubleReset.
  LogFileRecord record = {nullptr, INVALID_HANDLE_VALUE, 0};
  std::deque<HANDLE> rotations;
  DoubleIdleCallback idleCallback = nullptr;
  void* idleContext = nullptr;
  DoubleRotationCallback rotationCallback = nullptr;
  void* rotationContext = nullptr;
  DoubleBindCallback bindCallback = nullptr;
  void* bindContext = nullptr;
  std::atomic<int32_t>* boundFlags = nullptr;  // the last bound helper's two words
};

// Guards the journal and the script. Entries live in a deque, so the text of an entry
// never moves while later ones are added.
std::mutex mutex;
std::deque<std::string> journal;
Script script;
std::atomic<int32_t> createCount{0};

// Takes the non-recursive mutex itself, so a caller must not hold it; the methods here therefore
// journal first and lock afterwards.
void Journal(const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  // Text beyond 1023 characters is cut off; the result is terminated either way.
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::lock_guard<std::mutex> lock(mutex);
  journal.emplace_back(text);
}

// Calls the script's callback, when set, with the lock left: it may call the double.
void RunScripted(DoubleIdleCallback Script::*callback, void* Script::*context) {
  // Function and context are copied under one lock, so they stay a matching pair even if a test
  // sets another callback meanwhile.
  DoubleIdleCallback function;
  void* argument;
  {
    std::lock_guard<std::mutex> lock(mutex);
    function = script.*callback;
    argument = script.*context;
  }
  if (function != nullptr) function(argument);
}

// The parts of IComponent both objects share: they journal under their own name.
template <typename Base>
class JournaledComponent : public Base {
 public:
  // Keeps the pointer, not a copy, so the name must outlive the object; both objects pass string
  // literals.
  explicit JournaledComponent(const char* name) : name_(name) {}
  uint32_t GetComponentID() override { return 361; }
  int32_t GetClassConstant() override { return 1; }
  // Only journals, whatever the force: the objects are globals and stay usable after a release.
  void Release(int force) override { Journal("%s.Release(%d)", name_, force); }
  int32_t GetAutoFree() override { return autoFree_; }
  void SetAutoFree(int value) override {
    autoFree_ = value;
    Journal("%s.SetAutoFree(%d)", name_, value);
  }
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}

 protected:
  ~JournaledComponent() = default;

 private:
  const char* name_;
  // Not part of Script, so DoubleReset leaves the last value in place.
  std::atomic<int32_t> autoFree_{0};
};

// Every factory slot journals itself; the two objects differ in which they expect.
class FactoryObject final : public JournaledComponent<IKavroComponentFactory> {
 public:
  using JournaledComponent::JournaledComponent;

  IKavroComponentFactory* QueryComponent(uint32_t componentId, const char* path) override;
  int32_t BindLogClient(const char* text, int32_t moduleId, void* logHelper,
                        int32_t* fileOutputFlag, LogFileRecord** record) override;
  void Unused10() override {}
  void Unused11() override {}
  void Unused12() override {}
  int32_t OnModuleIdle(HINSTANCE module) override;
  void Unused14() override {}
  void Unused15() override {}
  // The "client." prefix is fixed text, as the prefixes of the other factory slots are: it tells
  // which object is expected here, not which one was called.
  int32_t RegisterInstance(uint32_t componentId, IComponent* instance) override {
    Journal("client.RegisterInstance(%u,%s)", componentId,
            FormatAddress(instance, HexCase::kUpper).digits);
    return 1;
  }
  int32_t IsHeldInstance(IKavroComponentFactory* component) override;
  void Unused18() override {}
  HANDLE RotateLogFile() override;
};

// One object of each kind for the life of the module, so repeated calls yield equal pointers and
// tests can compare addresses.
FactoryObject factory("factory");
FactoryObject client("client");

IKavroComponentFactory* FactoryObject::QueryComponent(uint32_t componentId, const char* path) {
  // A null path is spelled out, because passing null for %s is undefined.
  Journal("factory.QueryComponent(%u,%s)", componentId, path != nullptr ? path : "(null)");
  std::lock_guard<std::mutex> lock(mutex);
  return script.queryReturnsNull ? nullptr : &client;
}

int32_t FactoryObject::BindLogClient(const char* text, int32_t moduleId, void* logHelper,
                                     int32_t* fileOutputFlag, LogFileRecord** record) {
  Journal("factory.BindLogClient(%s,%d)", text != nullptr ? text : "(null)", moduleId);
  // Runs before the script is read, so a callback that calls DoubleSetLogBinding still decides the
  // values bound below.
  RunScripted(&Script::bindCallback, &Script::bindContext);
  std::lock_guard<std::mutex> lock(mutex);
  auto* flags = static_cast<std::atomic<int32_t>*>(logHelper);
  // Remembered for DoubleSetBoundFlags, which writes word 1 through this address, while the first
  // file flag goes through fileOutputFlag. The two agree only if fileOutputFlag points at the
  // helper's second word.
  script.boundFlags = flags;
  flags[0].store(script.debugFlag);
  reinterpret_cast<std::atomic<int32_t>*>(fileOutputFlag)->store(script.fileFlag);
  // Otherwise the caller's pointer is left as it was, not set to null.
  if (script.handOutRecord) *record = &script.record;
  return 1;
}

int32_t FactoryObject::OnModuleIdle(HINSTANCE module) {
  // Journalled before the callback, so the notice precedes any entry the callback causes.
  Journal("client.OnModuleIdle(%s)", FormatAddress(module, HexCase::kUpper).digits);
  RunScripted(&Script::idleCallback, &Script::idleContext);
  return 1;
}

int32_t FactoryObject::IsHeldInstance(IKavroComponentFactory* component) {
  Journal("factory.IsHeldInstance(%s)", component == &client ? "client" : "other");
  std::lock_guard<std::mutex> lock(mutex);
  return script.isHeldResult;
}

// A callback takes precedence and leaves the queue untouched. Without one, queued handles A and B
// are returned in that order, and the third call gets INVALID_HANDLE_VALUE.
HANDLE FactoryObject::RotateLogFile() {
  Journal("factory.RotateLogFile()");
  DoubleRotationCallback callback;
  void* context;
  {
    std::lock_guard<std::mutex> lock(mutex);
    callback = script.rotationCallback;
    context = script.rotationContext;
    if (callback == nullptr) {
      if (script.rotations.empty()) return INVALID_HANDLE_VALUE;
      const HANDLE next = script.rotations.front();
      script.rotations.pop_front();
      return next;
    }
  }
  // Called after the lock is left, since the callback may come back into the double and would
  // otherwise block on the mutex.
  return callback(context);
}

}  // namespace

#ifndef QUORVEL_DOUBLE_WITHOUT_CREATE
extern "C" KAVRO_EXPORT Kavro::IComponent* KAVRO_CDECL
CreateComponent(uint32_t componentId, uint32_t creatorId) noexcept {
  // Counted and journalled before the wait and the checks, so calls that return null or are still
  // waiting show up too.
  createCount.fetch_add(1);
  Journal("CreateComponent(%u,%u)", componentId, creatorId);
  int32_t delay;
  bool returnsNull;
  {
    std::lock_guard<std::mutex> lock(mutex);
    delay = script.createDelayMilliseconds;
    // Read before the wait: a change made during the delay affects later calls only.
    returnsNull = script.createReturnsNull;
  }
  // Sleeps without the lock, so simultaneous callers overlap here instead of queueing, and tests
  // can still use the double.
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  if (returnsNull || componentId != 361) return nullptr;
  return &factory;
}
#endif

extern "C" {

// Also forgets the bound helper, so DoubleSetBoundFlags does nothing until the next BindLogClient.
void DoubleReset() {
  std::lock_guard<std::mutex> lock(mutex);
  journal.clear();
  script = Script();
  createCount.store(0);
}

// A negative index gives null as well. The pointer refers to the stored entry itself, so
// DoubleClearJournal ends its life just as a reset does.
const char* DoubleJournalEntry(int32_t index) {
  std::lock_guard<std::mutex> lock(mutex);
  if (index < 0 || static_cast<size_t>(index) >= journal.size()) return nullptr;
  return journal[static_cast<size_t>(index)].c_str();
}

int32_t DoubleJournalCount() {
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<int32_t>(journal.size());
}

void DoubleClearJournal() {
  std::lock_guard<std::mutex> lock(mutex);
  journal.clear();
}

// Kept apart from the journal, so it survives DoubleClearJournal.
int32_t DoubleCreateCount() { return createCount.load(); }

void DoubleSetCreateReturnsNull(int32_t returnsNull) {
  std::lock_guard<std::mutex> lock(mutex);
  script.createReturnsNull = returnsNull != 0;
}

void DoubleSetQueryReturnsNull(int32_t returnsNull) {
  std::lock_guard<std::mutex> lock(mutex);
  script.queryReturnsNull = returnsNull != 0;
}

void DoubleSetIsHeldResult(int32_t result) {
  std::lock_guard<std::mutex> lock(mutex);
  script.isHeldResult = result;
}

void DoubleSetCreateDelayMilliseconds(int32_t milliseconds) {
  std::lock_guard<std::mutex> lock(mutex);
  script.createDelayMilliseconds = milliseconds;
}

// The flags wait for the next BindLogClient, but a record already handed out changes at once.
void DoubleSetLogBinding(int32_t debugFlag, int32_t fileFlag, int32_t handOutRecord,
                         CRITICAL_SECTION* lock, HANDLE file, uint32_t sizeLimit) {
  std::lock_guard<std::mutex> guard(mutex);
  script.debugFlag = debugFlag;
  script.fileFlag = fileFlag;
  script.handOutRecord = handOutRecord != 0;
  script.record = {lock, file, sizeLimit};
}

// Writes straight into the helper's memory, so the helper must still exist. With none bound the
// call is ignored.
void DoubleSetBoundFlags(int32_t debugFlag, int32_t fileFlag) {
  std::lock_guard<std::mutex> lock(mutex);
  if (script.boundFlags == nullptr) return;
  script.boundFlags[0].store(debugFlag);
  script.boundFlags[1].store(fileFlag);
}

void DoubleQueueRotation(HANDLE file) {
  std::lock_guard<std::mutex> lock(mutex);
  script.rotations.push_back(file);
}

void DoubleSetIdleCallback(DoubleIdleCallback callback, void* context) {
  std::lock_guard<std::mutex> lock(mutex);
  script.idleCallback = callback;
  script.idleContext = context;
}

void DoubleSetRotationCallback(DoubleRotationCallback callback, void* context) {
  std::lock_guard<std::mutex> lock(mutex);
  script.rotationCallback = callback;
  script.rotationContext = context;
}

void DoubleSetBindCallback(DoubleBindCallback callback, void* context) {
  std::lock_guard<std::mutex> lock(mutex);
  script.bindCallback = callback;
  script.bindContext = context;
}

Kavro::IKavroComponentFactory* DoubleClient() { return &client; }

}  // extern "C"
