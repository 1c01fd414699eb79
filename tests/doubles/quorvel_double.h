// The scriptable, recording factory module that tests load as Quorvel.dll.
//
// Its CreateComponent(361, 0) hands out one factory component; that component's
// QueryComponent hands out one client object. Every call on either, and every
// CreateComponent, is written to a journal, one entry per call:
//   "CreateComponent(361,0)"
//   "factory.QueryComponent(361,<registry path>)"
//   "factory.BindLogClient(<text>,<module id>)"
//   "factory.IsHeldInstance(client)"       (or "(other)" for a pointer it never gave)
//   "factory.RotateLogFile()"
//   "factory.Release(<force>)"  "factory.SetAutoFree(<value>)"
//   "client.SetAutoFree(<value>)"  "client.Release(<force>)"
//   "client.OnModuleIdle(<module handle, as FormatAddress upper-case>)"
//   "client.RegisterInstance(<component id>,<instance, as FormatAddress upper-case>)"
// A variant without the CreateComponent export is built as noexport/Quorvel.dll.
//
// Tests reach these functions through GetProcAddress on the loaded double (see
// tests/support/quorvel_double_client.h), never by linking it.
#pragma once

#include <stdint.h>

#include "kavro/export.h"
#include "kavro/factory.h"
#include "platform.h"

extern "C" {

// Forgets the journal and every script setting, back to: CreateComponent returns the
// factory, QueryComponent the client, IsHeldInstance 0, no log record, no rotation.
KAVRO_EXPORT void DoubleReset();

// The journal entry at `index`, or null past the end. Valid until the next reset.
KAVRO_EXPORT const char* DoubleJournalEntry(int32_t index);
KAVRO_EXPORT int32_t DoubleJournalCount();
// Forgets the journal only; the script stays.
KAVRO_EXPORT void DoubleClearJournal();

// How often the exported CreateComponent has been called since the last reset.
KAVRO_EXPORT int32_t DoubleCreateCount();

// Scripts: CreateComponent returns null; QueryComponent returns null; what
// IsHeldInstance answers; how long CreateComponent waits before it answers (to widen
// races in tests of first use).
KAVRO_EXPORT void DoubleSetCreateReturnsNull(int32_t returnsNull);
KAVRO_EXPORT void DoubleSetQueryReturnsNull(int32_t returnsNull);
KAVRO_EXPORT void DoubleSetIsHeldResult(int32_t result);
KAVRO_EXPORT void DoubleSetCreateDelayMilliseconds(int32_t milliseconds);

// At BindLogClient: store these flag words through the helper's address (debug output
// first, then file output), and hand out a record {lock, file, sizeLimit} when
// `handOutRecord` is non-zero. The record stays owned by the double.
KAVRO_EXPORT void DoubleSetLogBinding(int32_t debugFlag, int32_t fileFlag, int32_t handOutRecord,
                                      CRITICAL_SECTION* lock, HANDLE file, uint32_t sizeLimit);

// Changes the flag words of the most recently bound helper, as the factory component
// may do at any time.
KAVRO_EXPORT void DoubleSetBoundFlags(int32_t debugFlag, int32_t fileFlag);

// Queues the result of the next RotateLogFile call; with the queue empty it returns
// INVALID_HANDLE_VALUE.
KAVRO_EXPORT void DoubleQueueRotation(HANDLE file);

// When set, RotateLogFile calls this on the calling thread instead of taking the queue,
// and returns what it returns: a factory component that does its own work (allocating,
// logging) while the caller holds the log lock. Null goes back to the queue.
typedef HANDLE (*DoubleRotationCallback)(void* context);
KAVRO_EXPORT void DoubleSetRotationCallback(DoubleRotationCallback callback, void* context);

// Called from within OnModuleIdle, on the calling thread, before it returns.
typedef void (*DoubleIdleCallback)(void* context);
KAVRO_EXPORT void DoubleSetIdleCallback(DoubleIdleCallback callback, void* context);

// Called from within BindLogClient, on the calling thread, before the binding: a factory
// whose binding waits for work of its own. Null for none.
typedef void (*DoubleBindCallback)(void* context);
KAVRO_EXPORT void DoubleSetBindCallback(DoubleBindCallback callback, void* context);

// The client object QueryComponent hands out, for comparing with what a module holds.
KAVRO_EXPORT Kavro::IKavroComponentFactory* DoubleClient();
}
