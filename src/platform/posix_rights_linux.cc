#include "platform/posix_rights.h"

#include <endian.h>
#include <errno.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace cfgrenum {
namespace {

constexpr unsigned long long kIdCount = 0xFFFFFFFFull;  // every id but -1

// Calls `range(first, count)` for each line "first outside count" of an id
// map: the first id inside the namespace and how many ids the line maps.
template <typename Range>
void ForEachMappedRange(std::string_view id_map, Range range) {
  while (!id_map.empty()) {
    const std::size_t end = id_map.find('\n');
    const std::string line(id_map.substr(0, end));
    id_map.remove_prefix(end == std::string_view::npos ? id_map.size() : end + 1);
    unsigned long long first, outside, count;
    if (std::sscanf(line.c_str(), "%llu %llu %llu", &first, &outside, &count) == 3) {
      range(first, count);
    }
  }
}

std::uint16_t Tag(const posix_acl_xattr_entry& entry) { return le16toh(entry.e_tag); }
mode_t Permissions(const posix_acl_xattr_entry& entry) { return le16toh(entry.e_perm); }
void SetPermissions(posix_acl_xattr_entry* entry, mode_t permissions) {
  entry->e_perm = htole16(static_cast<std::uint16_t>(permissions));
}

// Whether `list` is an access list as the system stores it.
bool IsAccessList(std::string_view list) {
  if (list.size() < sizeof(posix_acl_xattr_header) ||
      (list.size() - sizeof(posix_acl_xattr_header)) % sizeof(posix_acl_xattr_entry) != 0) {
    return false;
  }
  posix_acl_xattr_header header;
  std::memcpy(&header, list.data(), sizeof header);
  return le32toh(header.a_version) == POSIX_ACL_XATTR_VERSION;
}

// Calls `visit(&entry)` on each entry of the list `text`, which IsAccessList
// accepts, and stores what it changed.
template <typename Visit>
void ForEachEntry(std::string* text, Visit visit) {
  for (std::size_t at = sizeof(posix_acl_xattr_header); at < text->size();
       at += sizeof(posix_acl_xattr_entry)) {
    posix_acl_xattr_entry entry;
    std::memcpy(&entry, text->data() + at, sizeof entry);
    visit(&entry);
    std::memcpy(text->data() + at, &entry, sizeof entry);
  }
}

}  // namespace

bool MayStandForUnmappedId(unsigned long id, const IdMapping& mapping, bool vouched) {
  if (id != mapping.overflow_id || vouched) return false;
  // A namespace that maps every id shows none as the overflow id. One that
  // maps the overflow id itself shows the real one and every unmapped one
  // alike, so that only the kernel's word tells them apart.
  unsigned long long covered = 0;
  ForEachMappedRange(mapping.id_map,
                     [&](unsigned long long, unsigned long long count) { covered += count; });
  return covered < kIdCount;
}

Ownership OwnershipToAsk(Ownership input, bool owner_only_request_granted, const IdMapping& users,
                         const IdMapping& groups) {
  return {MayStandForUnmappedId(input.owner, users, owner_only_request_granted) ? kSameOwner
                                                                                : input.owner,
          MayStandForUnmappedId(input.group, groups, false) ? kSameGroup : input.group};
}

bool MayReadThroughLink(uid_t link_owner, uid_t runner) { return link_owner == runner; }

bool MayReplace(mode_t mode, bool runner_is_root, bool runner_is_owner, bool write_access_granted) {
  const bool read_only = (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return !read_only && (runner_is_root || runner_is_owner || write_access_granted);
}

ChownAnswer AnswerToFailedChown(int error, Ownership asked) {
  if (error == EINTR) return ChownAnswer::kAskAgain;
  // A refusal is no failure: the file then stays the runner's, as with any
  // editor's save, and its mode takes account of that.
  if (error == EPERM) {
    return asked.owner != kSameOwner ? ChownAnswer::kAskForGroupOnly : ChownAnswer::kLeaveAsIs;
  }
  return ChownAnswer::kFail;
}

mode_t OwningGroupRights(mode_t mode, std::string_view access_list) {
  mode_t rights = (mode >> 3) & 07;
  if (!IsAccessList(access_list)) return rights;
  std::string text(access_list);
  ForEachEntry(&text, [&](posix_acl_xattr_entry* entry) {
    if (Tag(*entry) == ACL_GROUP_OBJ) rights = Permissions(*entry);
  });
  return rights;
}

mode_t ModeForCopy(mode_t input_mode, bool owner_kept, bool group_kept, bool access_list_carried,
                   mode_t owning_group_rights) {
  mode_t mode = input_mode & 07777;
  if (!owner_kept) mode &= ~S_ISUID;
  if (!access_list_carried) mode &= ~S_IRWXG | owning_group_rights << 3;
  if (!group_kept) {
    mode &= ~S_ISGID;
    const mode_t both = (mode >> 3) & mode & owning_group_rights & 07;
    mode = (mode & ~(S_IRWXG | S_IRWXO)) | both << 3 | both;
  }
  if (!owner_kept) {
    // The old owner now falls into the group class or the others class.
    const mode_t old_owner = (mode >> 6) & 07;
    mode &= ~(S_IRWXG | S_IRWXO) | old_owner << 3 | old_owner;
  }
  return mode;
}

bool AccessListForCopy(std::string_view access_list, uid_t old_owner, bool owner_kept,
                       bool group_kept, std::string* copy) {
  if (!IsAccessList(access_list)) return false;
  *copy = access_list;
  mode_t owner = 0;
  mode_t others = 0;
  mode_t named_groups = 07;  // what every named group has
  bool has_mask = false;
  ForEachEntry(copy, [&](posix_acl_xattr_entry* entry) {
    if (Tag(*entry) == ACL_USER_OBJ) owner = Permissions(*entry);
    if (Tag(*entry) == ACL_OTHER) others = Permissions(*entry);
    if (Tag(*entry) == ACL_GROUP) named_groups &= Permissions(*entry);
    if (Tag(*entry) == ACL_MASK) has_mask = true;
  });
  ForEachEntry(copy, [&](posix_acl_xattr_entry* entry) {
    switch (Tag(*entry)) {
      case ACL_USER:
        if (!owner_kept && le32toh(entry->e_id) == old_owner) {
          SetPermissions(entry, Permissions(*entry) & owner);
        }
        break;
      case ACL_MASK:
      case ACL_OTHER:
        SetPermissions(entry, 0);
        break;
      case ACL_GROUP_OBJ:
        // Without a mask, this entry is the mode's group class.
        if (!has_mask) {
          SetPermissions(entry, 0);
        } else if (!group_kept) {
          SetPermissions(entry, Permissions(*entry) & others & named_groups);
        }
        break;
    }
  });
  return true;
}

}  // namespace cfgrenum
