#pragma once
// The registry: keys and values kept in one text file, "registry.txt" in the user's
// configuration directory (VARNHOLD_HOME overrides it). Key and value names compare without
// regard to case, as the program expects. Each line of the file is either a key "[ROOT\a\b]" or a
// value "name=type:hex bytes" belonging to the key above it; names are written with "%"-escapes.
#include "platform/wintypes.h"

#include <memory>
#include <string>

struct RegistryKeyRecord;
using HKEY = RegistryKeyRecord*;

HKEY RegistryRoot(int which);
#define HKEY_CLASSES_ROOT (RegistryRoot(0))
#define HKEY_CURRENT_USER (RegistryRoot(1))
#define HKEY_LOCAL_MACHINE (RegistryRoot(2))

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_INVALID_HANDLE = 6;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

LONG RegOpenKeyExA(HKEY parent, const char* subKey, DWORD options, DWORD access, HKEY* result);
LONG RegCreateKeyExA(HKEY parent, const char* subKey, DWORD reserved, char* cls, DWORD options, DWORD access,
                     void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
// With data null only the size is told. A buffer too small answers ERROR_MORE_DATA and leaves
// the buffer untouched.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueA(HKEY key, const char* name);

namespace platform {
// The file behind the registry.
std::string RegistryFile();
// From now on HKEY_CLASSES_ROOT also tells what the desktop opens web pages with (".htm" and its
// open command, the desktop's opener "xdg-open"), wherever the registry file names no program of
// its own; these keys are never written to the file. False takes them away again.
void UseDesktopFileTypes(bool use = true);
// Forgets what was read, so that the next call reads the file again (tests change the home).
// What a hold kept back is forgotten with it.
void ReloadRegistry();

// Writes held back. Each change (a value set or deleted, a key made) otherwise rewrites the whole
// file, with its flushes to the disk. While a hold is kept a change is read back at once, but
// reaches the file only when the last hold is let go, in one write: values written together cost
// one write, and a window that keeps its place at every step of a drag writes the file once, when
// the drag ends. A write that fails then is told as a change's own would be. A program that ends
// through exit or the end of main while a hold stands still writes what it kept back (a failure
// then goes to the error output only); one killed keeps what the file held before the hold.
using RegistryWriteHold = std::shared_ptr<void>;
RegistryWriteHold HoldRegistryWrites();
// Writes now what holds keep back; nothing when nothing is kept back.
void FlushRegistry();
} // namespace platform
