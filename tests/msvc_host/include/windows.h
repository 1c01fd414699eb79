// The little of <windows.h> that the host needs, for a build without any Windows SDK:
// the types the Kavro headers name and the three kernel32 calls the host makes.
#pragma once

#define WINAPI __stdcall

typedef int BOOL;
typedef unsigned long DWORD;
typedef void* HANDLE;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;

#define STD_OUTPUT_HANDLE ((DWORD)-11)

extern "C" {
__declspec(dllimport) HANDLE WINAPI GetStdHandle(DWORD which);
__declspec(dllimport) BOOL WINAPI
    WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned int code);
}
