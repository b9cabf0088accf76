// Extended attributes for the tests of what a converted file keeps (POSIX):
// an access control list built by hand, as the kernel keeps it, since the
// tools that make one need not be installed, and reading an attribute back.
#pragma once

#ifndef _WIN32

#include <sys/xattr.h>

#include <cstdint>
#include <string>

// A POSIX access control list as the kernel keeps it in the attribute
// system.posix_acl_access: the owner rw-, the user `user` r--, the group
// r--, the mask r--, others ---.
inline std::string acl_blob(std::uint32_t user) {
  std::string blob;
  const auto u16 = [&](unsigned v) {
    blob += static_cast<char>(v & 0xFF);
    blob += static_cast<char>((v >> 8) & 0xFF);
  };
  const auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const auto entry = [&](unsigned tag, unsigned perm, std::uint32_t id) {
    u16(tag);
    u16(perm);
    u32(id);
  };
  constexpr std::uint32_t no_id = 0xFFFFFFFF;
  u32(2);                 // the format's version
  entry(0x01, 6, no_id);  // the owner
  entry(0x02, 4, user);   // a named user
  entry(0x04, 4, no_id);  // the owning group
  entry(0x10, 4, no_id);  // the mask
  entry(0x20, 0, no_id);  // others
  return blob;
}

// The value of the extended attribute `name` of `path`, or "<none>".
inline std::string xattr_of(const char* path, const char* name) {
  char buf[512];
  const ssize_t n = ::lgetxattr(path, name, buf, sizeof buf);
  return n < 0 ? std::string("<none>") : std::string(buf, static_cast<std::size_t>(n));
}

#endif  // _WIN32
