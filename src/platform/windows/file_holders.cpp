#include "platform/windows/file_holders.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/wide_names.h"

namespace {

// The Restart Manager's functions, or null where rstrtmgr.dll or one of
// them is missing. It is loaded when first needed, by its full path in the
// system folder, so that no DLL of that name elsewhere is taken; it is not
// among the DLLs the program imports, so that it starts without it.
struct restart_manager {
  decltype(&RmStartSession) start = nullptr;
  decltype(&RmRegisterResources) register_files = nullptr;
  decltype(&RmGetList) list = nullptr;
  decltype(&RmEndSession) end = nullptr;
};

// The address of the function `name` of `module` as a pointer of type T.
template <typename T>
T function_of(HMODULE module, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const restart_manager& restart_manager_functions() {
  static const restart_manager api = [] {
    restart_manager found;
    wchar_t dir[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return found;
    const std::wstring dll = std::wstring(dir, n) + L"\\rstrtmgr.dll";
    const HMODULE module = LoadLibraryW(dll.c_str());
    if (module == nullptr) return found;
    found.start = function_of<decltype(&RmStartSession)>(module, "RmStartSession");
    found.register_files =
        function_of<decltype(&RmRegisterResources)>(module, "RmRegisterResources");
    found.list = function_of<decltype(&RmGetList)>(module, "RmGetList");
    found.end = function_of<decltype(&RmEndSession)>(module, "RmEndSession");
    if (found.start == nullptr || found.register_files == nullptr || found.list == nullptr ||
        found.end == nullptr)
      found = restart_manager();
    return found;
  }();
  return api;
}

// The file name of a path: what follows its last separator.
std::wstring_view file_name_of(std::wstring_view path) {
  const std::size_t last = path.find_last_of(L"\\/");
  return last == std::wstring_view::npos ? path : path.substr(last + 1);
}

// The text of a fixed-size field of the Restart Manager, up to its first
// NUL.
std::wstring_view field_text(const WCHAR* field, std::size_t size) {
  return {field, static_cast<std::size_t>(std::find(field, field + size, L'\0') - field)};
}

}  // namespace

std::wstring full_path(const std::wstring& name) {
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return L"";
  std::wstring full(size, L'\0');
  const DWORD got = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return L"";
  full.resize(got);
  return full;
}

std::wstring process_image(const RM_UNIQUE_PROCESS& process) {
  const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.dwProcessId);
  if (handle == nullptr) return L"";
  std::wstring image;
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  // A process id is used again once its process has ended.
  if (GetProcessTimes(handle, &created, &exited, &kernel, &user) &&
      created.dwLowDateTime == process.ProcessStartTime.dwLowDateTime &&
      created.dwHighDateTime == process.ProcessStartTime.dwHighDateTime) {
    wchar_t buf[MAX_PATH * 2] = {};
    DWORD size = static_cast<DWORD>(std::size(buf));
    if (QueryFullProcessImageNameW(handle, 0, buf, &size)) image.assign(buf, size);
  }
  CloseHandle(handle);
  return image;
}

std::string holder_names(const RM_PROCESS_INFO* list, std::size_t count, DWORD self,
                         const process_image_lookup& image) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    const RM_PROCESS_INFO& holder = list[i];
    if (holder.Process.dwProcessId == self) continue;
    const std::wstring path = image(holder.Process);
    std::wstring_view name = file_name_of(path);
    if (name.empty()) name = field_text(holder.strAppName, std::size(holder.strAppName));
    if (name.empty()) continue;
    std::string utf8 = to_utf8(name);
    if (std::find(names.begin(), names.end(), utf8) == names.end())
      names.push_back(std::move(utf8));
  }
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

std::string file_holders(const std::wstring& path) {
  const restart_manager& rm = restart_manager_functions();
  if (rm.start == nullptr) return "";
  // The Restart Manager takes full paths only.
  const std::wstring full = full_path(path);
  if (full.empty()) return "";

  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (rm.start(&session, 0, key) != ERROR_SUCCESS) return "";
  std::string names;
  LPCWSTR files[] = {full.c_str()};
  if (rm.register_files(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
    // Asked with no room first, then with the room it needs; the list may
    // grow meanwhile.
    std::vector<RM_PROCESS_INFO> list;
    UINT needed = 0;
    UINT count = 0;
    DWORD reasons = 0;
    DWORD code = ERROR_MORE_DATA;
    for (int tries = 0; tries < 4 && code == ERROR_MORE_DATA; ++tries) {
      list.resize(needed);
      count = static_cast<UINT>(list.size());
      code = rm.list(session, &needed, &count, list.empty() ? nullptr : list.data(), &reasons);
    }
    if (code == ERROR_SUCCESS)
      names = holder_names(list.data(), std::min<std::size_t>(count, list.size()),
                           GetCurrentProcessId(), process_image);
  }
  rm.end(session);
  return names;
}
