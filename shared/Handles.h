// The owners of every platform resource the product opens: kernel handles,
// searches, change notifications, registry keys, GDI objects, device
// contexts, modules, system, shell and heap memory and COM interfaces on Windows; file
// descriptors elsewhere. Each closes its resource once; copy is deleted.
#pragma once

#include <utility>

#include "shared/UniqueResource.h"

#ifdef _WIN32

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

namespace HandleTraits {
// Files, processes, threads, tokens, mutexes and snapshots: CreateFile and
// a failed snapshot answer INVALID_HANDLE_VALUE, the others null, so both
// mean none.
struct Kernel {
  using Type = HANDLE;
  static Type None() noexcept { return nullptr; }
  static bool IsNone(Type h) noexcept { return h == nullptr || h == INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { CloseHandle(h); }
};
struct Find {
  using Type = HANDLE;
  static Type None() noexcept { return INVALID_HANDLE_VALUE; }
  static bool IsNone(Type h) noexcept { return h == INVALID_HANDLE_VALUE || h == nullptr; }
  static void Close(Type h) noexcept { FindClose(h); }
};
struct ChangeNotification {
  using Type = HANDLE;
  static Type None() noexcept { return INVALID_HANDLE_VALUE; }
  static bool IsNone(Type h) noexcept { return h == INVALID_HANDLE_VALUE || h == nullptr; }
  static void Close(Type h) noexcept { FindCloseChangeNotification(h); }
};
struct RegistryKey {
  using Type = HKEY;
  static Type None() noexcept { return nullptr; }
  static bool IsNone(Type h) noexcept { return h == nullptr; }
  static void Close(Type h) noexcept { RegCloseKey(h); }
};
struct Gdi {
  using Type = HGDIOBJ;
  static Type None() noexcept { return nullptr; }
  static bool IsNone(Type h) noexcept { return h == nullptr; }
  static void Close(Type h) noexcept { DeleteObject(h); }
};
struct Module {
  using Type = HMODULE;
  static Type None() noexcept { return nullptr; }
  static bool IsNone(Type h) noexcept { return h == nullptr; }
  static void Close(Type h) noexcept { FreeLibrary(h); }
};
// A device context made for drawing off screen (CreateCompatibleDC).
struct MemoryDc {
  using Type = HDC;
  static Type None() noexcept { return nullptr; }
  static bool IsNone(Type h) noexcept { return h == nullptr; }
  static void Close(Type h) noexcept { DeleteDC(h); }
};
// Memory a system call allocated for its answer (FormatMessage).
struct LocalMemory {
  using Type = HLOCAL;
  static Type None() noexcept { return nullptr; }
  static bool IsNone(Type p) noexcept { return p == nullptr; }
  static void Close(Type p) noexcept { LocalFree(p); }
};
// Memory the shell hands out (item lists, strings).
struct TaskMemory {
  using Type = void*;
  static Type None() noexcept { return nullptr; }
  static bool IsNone(Type p) noexcept { return p == nullptr; }
  static void Close(Type p) noexcept { CoTaskMemFree(p); }
};
// Memory a call allocated on the process heap for its answer (Wine's path
// conversions).
struct HeapMemory {
  using Type = void*;
  static Type None() noexcept { return nullptr; }
  static bool IsNone(Type p) noexcept { return p == nullptr; }
  static void Close(Type p) noexcept { HeapFree(GetProcessHeap(), 0, p); }
};
// Movable global memory handed to the clipboard: owned until
// SetClipboardData takes it.
struct GlobalMemory {
  using Type = HGLOBAL;
  static Type None() noexcept { return nullptr; }
  static bool IsNone(Type p) noexcept { return p == nullptr; }
  static void Close(Type p) noexcept { GlobalFree(p); }
};
// A window of the program's own (the clipboard's message-only owner).
struct Window {
  using Type = HWND;
  static Type None() noexcept { return nullptr; }
  static bool IsNone(Type w) noexcept { return w == nullptr; }
  static void Close(Type w) noexcept { DestroyWindow(w); }
};
// A menu the program made (a context menu) and did not give to a window.
struct Menu {
  using Type = HMENU;
  static Type None() noexcept { return nullptr; }
  static bool IsNone(Type h) noexcept { return h == nullptr; }
  static void Close(Type h) noexcept { DestroyMenu(h); }
};
// An image list the program made; a list-view given it with
// LVS_SHAREIMAGELISTS leaves it to this owner.
struct ImageList {
  using Type = HIMAGELIST;
  static Type None() noexcept { return nullptr; }
  static bool IsNone(Type h) noexcept { return h == nullptr; }
  static void Close(Type h) noexcept { ImageList_Destroy(h); }
};
}  // namespace HandleTraits

using UniqueHandle = UniqueResource<HandleTraits::Kernel>;
using FindHandle = UniqueResource<HandleTraits::Find>;
using ChangeHandle = UniqueResource<HandleTraits::ChangeNotification>;
using RegKey = UniqueResource<HandleTraits::RegistryKey>;
using GdiObject = UniqueResource<HandleTraits::Gdi>;
using ModuleHandle = UniqueResource<HandleTraits::Module>;
using MemoryDc = UniqueResource<HandleTraits::MemoryDc>;
using LocalMemory = UniqueResource<HandleTraits::LocalMemory>;
using TaskMemory = UniqueResource<HandleTraits::TaskMemory>;
using HeapMemory = UniqueResource<HandleTraits::HeapMemory>;
using GlobalMemory = UniqueResource<HandleTraits::GlobalMemory>;
using WindowHandle = UniqueResource<HandleTraits::Window>;
using MenuHandle = UniqueResource<HandleTraits::Menu>;
using ImageListHandle = UniqueResource<HandleTraits::ImageList>;

// A window's device context (GetDC), released to its window once.
class WindowDc {
 public:
  explicit WindowDc(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC Get() const noexcept { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Memory committed in another process (VirtualAllocEx), freed there once.
class RemoteMemory {
 public:
  RemoteMemory(HANDLE process, SIZE_T size) noexcept
      : process_(process), address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
  ~RemoteMemory() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  char* Get() const noexcept { return static_cast<char*>(address_); }

 private:
  HANDLE process_;
  void* address_;
};

// A COM interface pointer: released once, AddRef'd never (it takes over the
// reference the creating call gave).
template <class T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  explicit ComPtr(T* p) noexcept : p_(p) {}
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }

  T* Get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void Reset() noexcept {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  // For calls that fill a T** out-parameter.
  T** Put() noexcept {
    Reset();
    return &p_;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

  // Another interface of the same object, or an empty pointer.
  template <class U>
  ComPtr<U> As(REFIID iid) const noexcept {
    ComPtr<U> other;
    if (p_) p_->QueryInterface(iid, other.PutVoid());
    return other;
  }

 private:
  T* p_ = nullptr;
};

#else

#include <unistd.h>

namespace HandleTraits {
struct Descriptor {
  using Type = int;
  static Type None() noexcept { return -1; }
  static bool IsNone(Type fd) noexcept { return fd < 0; }
  static void Close(Type fd) noexcept { ::close(fd); }
};
}  // namespace HandleTraits

using FileDescriptor = UniqueResource<HandleTraits::Descriptor>;

#endif
