// The Windows services the framework uses, for POSIX systems.
//
// Every declaration keeps the Windows name, signature and documented behaviour; each
// comment says what the framework relies on. Paths cross this interface in Windows
// form: backslash separators, and drive Z: standing for the file-system root (Wine's
// convention). Calls that return a path return it in that form; calls that open a file
// map it back (Z:\a\b and \a\b become /a/b, and every backslash becomes a slash). Any
// other drive has no meaning here, and a call fails for it with ERROR_PATH_NOT_FOUND as
// Windows fails for a drive that does not exist. Only regular files open as files or
// load as modules: anything else fails at once, and nothing waits on a FIFO or a device.
// Calls marked "samples and tests only" are never made by the module: they serve the
// sample factory, the hosts and the tests.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#define WINAPI

typedef int BOOL;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef LONG* PLONG;
typedef void* HANDLE;
typedef void* LPVOID;
typedef void* PVOID;
typedef uint16_t WORD;
typedef DWORD* PDWORD;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;

// A module handle is the address at which the module is mapped: the same value
// whichever call yields it (LoadLibraryA, GetModuleHandleA, DllMain).
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef intptr_t (*FARPROC)(void);

#define TRUE 1
#define FALSE 0

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_SEEK 25
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_DISK_FULL 112
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_NAME 123
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_ALREADY_EXISTS 183

#ifdef __cplusplus
extern "C" {
#endif

// Critical sections: recursive locks. The owning thread may enter again and must leave
// as often as it entered. The struct may be handed to another module, which enters it.
typedef struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);

// Delivers the text, whole and in one call, to every listener registered through
// extensions.h; with none it goes nowhere, as on Windows without a debugger.
void WINAPI OutputDebugStringA(LPCSTR text);

// Calls the breakpoint listener when one is registered; otherwise raises SIGTRAP, as
// an unhandled breakpoint ends a Windows process.
void WINAPI DebugBreak(void);

// FALSE unless a test said otherwise (KavroSetDebuggerPresent, extensions.h): no
// debugger attaches to a process here the way one does on Windows.
BOOL WINAPI IsDebuggerPresent(void);

// Stores the return addresses of the calling thread's stack, innermost first, after
// skipping `skip` frames (the first is the caller's own return address), at most
// `count` of them, and returns how many it stored. `hash`, when given, receives their
// sum, as Windows gives it. Walks the frame-pointer chain, as 32-bit Windows does: a
// frame built without a frame pointer ends the walk there.
WORD WINAPI RtlCaptureStackBackTrace(DWORD skip, DWORD count, PVOID* frames, PDWORD hash);

// Loads the module file at path (Windows form), or finds it already loaded, and returns
// its handle; null on failure. The name is looked at once: the file it opens, without
// waiting, is the file loaded, whatever the name comes to name meanwhile. A name without
// separators is first looked up among the loaded modules by base name, then beside the
// executable. Each successful call counts one reference, which FreeLibrary drops.
HMODULE WINAPI LoadLibraryA(LPCSTR path);
// Samples and tests only: the module never frees a module it loaded.
BOOL WINAPI FreeLibrary(HMODULE module);

// Null: the executable. Otherwise the loaded module whose file's base name equals the
// base name of `name`, compared case-insensitively; null when none is loaded. Never
// loads anything and counts no reference.
HMODULE WINAPI GetModuleHandleA(LPCSTR name);

// The exported function `name` of the module, or null.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);

// The module's full path in Windows form; null is the executable. Returns the length
// stored; when the path does not fit it is cut to size - 1 characters and terminated,
// and the result is `size` with ERROR_INSUFFICIENT_BUFFER. 0 on failure. Callers must
// not rely on that terminator: Wine, like Windows XP, fills all `size` bytes instead.
// A path whose names hold a backslash has no Windows form (the backslash would split a
// name in two, naming another folder): 0 with ERROR_INVALID_NAME.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// Profile (ini) files, read only. Section and key names match case-insensitively and
// the first match wins; blanks around names and values are dropped; a value enclosed
// in matching quotes loses them; lines may end in LF, CRLF or CR. A file that begins
// with a byte-order mark is read as UTF-8 or UTF-16, either byte order, converted to
// the process's code page. The result is cut to size - 1 characters and terminated. A
// missing file, section or key yields the default, the empty string for null, and so
// does a file that is not a regular file or that is larger than 64 MiB. Returns the
// number of characters stored.
// With a null key, the names of the section's keys: each line that holds '=' but for a
// comment (a name that begins with ';'), in the file's order, duplicates included, each
// name ended by a NUL: at most size - 2 characters of the list, cut there when it is
// longer, then two NULs. A count of size - 2 may thus be a list cut: a caller grows the
// buffer until the count is less. A section with no such line yields the default, as a
// missing one does. The section must be given (the list of sections is not provided).
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                      DWORD size, LPCSTR fileName);

// Files behind HANDLE. Errors set the last-error code to the Windows code that fits;
// a name that is not a regular file fails with ERROR_ACCESS_DENIED. The module only
// seeks, writes and asks the size (GetFileInformationByHandle), on the handle its
// factory component gives it.
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                      LPVOID overlapped);
// Returns the low 32 bits of the new position and stores the high ones through `high`
// when it is given; INVALID_SET_FILE_POINTER with a non-zero last error on failure.
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG high, DWORD method);

// Opens or creates the regular file; a FIFO or device is refused without waiting. The
// module opens existing files with access 0 (neither read nor write) and every share
// mode, only to ask for their identity.
// Access and share mode hold as on Windows, between processes too: an open whose access
// another open handle of the file does not share, or whose share mode leaves out access
// another open handle has, fails with ERROR_SHARING_VIOLATION, and CREATE_ALWAYS then
// leaves the file as it was. At most 63 handles open only for writing share one file.
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPVOID security,
                          DWORD disposition, DWORD flags, HANDLE templateFile);

typedef struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

typedef struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

// What the file system knows of the open file. The volume serial number and the file
// index together name the file: two handles with the same pair are open on one file,
// whatever names they were opened by (here: the device and the inode number).
BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
BOOL WINAPI CloseHandle(HANDLE object);

// Samples and tests only, from here to the last-error code.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPVOID overlapped);
// Ends the file at the handle's current position, cutting off what lies beyond it.
BOOL WINAPI SetEndOfFile(HANDLE file);
BOOL WINAPI DeleteFileA(LPCSTR fileName);
// Renames a file or directory. Fails with ERROR_ALREADY_EXISTS when `newName` exists:
// it never replaces.
BOOL WINAPI MoveFileA(LPCSTR existingName, LPCSTR newName);
// Fails with ERROR_ALREADY_EXISTS when the name is taken, ERROR_PATH_NOT_FOUND when a
// folder above it is missing.
BOOL WINAPI CreateDirectoryA(LPCSTR path, LPVOID security);
BOOL WINAPI RemoveDirectoryA(LPCSTR path);

// The calling thread's last-error code. SetLastError: samples and tests only.
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD code);

// TRUE when `byte` begins a two-byte character of the process's code page (here: the
// C library's current locale), so that the byte after it is a trail byte. Only a
// double-byte code page has lead bytes; UTF-8 and single-byte code pages have none.
BOOL WINAPI IsDBCSLeadByte(unsigned char byte);

// The kernel's thread id and the process id.
DWORD WINAPI GetCurrentThreadId(void);
DWORD WINAPI GetCurrentProcessId(void);

// Offers the rest of the calling thread's time slice to another ready thread. (The
// stand-in cannot tell whether one ran, and always returns TRUE.)
BOOL WINAPI SwitchToThread(void);

#ifdef __cplusplus
}
#endif

// A hint to the processor that the caller spins, waiting for another thread.
#if defined(__x86_64__) || defined(__i386__)
#define YieldProcessor() __builtin_ia32_pause()
#elif defined(__aarch64__)
#define YieldProcessor() __asm__ __volatile__("yield")
#else
#define YieldProcessor() ((void)0)
#endif

// Starts loading the cache line that holds `address` into every cache level. Never
// faults, whatever the address: a hint only.
#define PF_TEMPORAL_LEVEL_1 3
#define PreFetchCacheLine(level, address) __builtin_prefetch((address), 0, (level))
