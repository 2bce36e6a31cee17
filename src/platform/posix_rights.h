// The rights that the new config_data.c gets on a POSIX system: which owner
// and group, which mode and which access list, as rules of what the two files
// and the process's user namespace show. No rule here makes a system call, so
// that each can be checked without root.
#ifndef CFGRENUM_PLATFORM_POSIX_RIGHTS_H_
#define CFGRENUM_PLATFORM_POSIX_RIGHTS_H_

#include <sys/types.h>

#include <string>
#include <string_view>

namespace cfgrenum {

// An owner or group that fchown is to leave as it is.
constexpr uid_t kSameOwner = static_cast<uid_t>(-1);
constexpr gid_t kSameGroup = static_cast<gid_t>(-1);

struct Ownership {
  uid_t owner;
  gid_t group;
  bool operator==(const Ownership&) const = default;
};

// What the process knows about one kind of id (users or groups) in its user
// namespace: the id that the system shows for every id it does not map
// (/proc/sys/fs/overflowuid or overflowgid) and the text of the namespace's
// id map (/proc/self/uid_map or gid_map).
struct IdMapping {
  unsigned long overflow_id;
  std::string_view id_map;
};

// Whether `id`, a file's owner or group as this process sees it, may stand for
// an id that the process's user namespace does not map: the system shows all
// of those as the overflow id, which must then not be given to a file, since
// it names someone else. `vouched` says that the kernel has shown the id to
// be mapped.
bool MayStandForUnmappedId(unsigned long id, const IdMapping& mapping, bool vouched);

// The owner and group to ask for the copy of a file owned by `input`.
// `owner_only_request_granted` says whether the kernel let the runner open
// that file with a request that only its owner may make, or a process
// privileged over its owner: either way the owner is mapped. The kernel looks
// at the owner alone there, so that the group has no such word: a group shown
// as the overflow id stays the one the copy was made with.
Ownership OwnershipToAsk(Ownership input, bool owner_only_request_granted, const IdMapping& users,
                         const IdMapping& groups);

// Whether the runner may read config_data.c through a symbolic link owned by
// `link_owner`: only through a link of its own, as the kernel rules for links
// in shared sticky folders. Someone else's link may lead where only the runner
// may read, and the copy would then hand that text to the link's owner.
bool MayReadThroughLink(uid_t link_owner, uid_t runner);

// Whether a run may replace a file of mode `mode` that it may remove from its
// folder. A read-only file is never replaced. Anyone else but root and the
// file's owner must also be let write it (`write_access_granted`, the kernel's
// access check with its access list): the new file would be theirs, and the
// owner would lose it. Root, whom that check never refuses, and the owner, who
// may give themselves any right and keeps the file, go by the mode.
bool MayReplace(mode_t mode, bool runner_is_root, bool runner_is_owner, bool write_access_granted);

// What to do when fchown, asked for `asked`, failed with errno `error`.
enum class ChownAnswer {
  kAskAgain,         // interrupted: the same call again
  kAskForGroupOnly,  // refused: the owner stays the runner's
  kLeaveAsIs,        // refused even the group: it stays the one it was made with
  kFail,             // the run fails with this error
};
ChownAnswer AnswerToFailedChown(int error, Ownership asked);

// The rights that the owning group of a file has of its own: its access
// list's owning-group entry, or the group bits of `mode` without a list.
// `access_list` is the system.posix_acl_access attribute, empty for none.
mode_t OwningGroupRights(mode_t mode, std::string_view access_list);

// The mode for the copy of a file of mode `input_mode`, whose owning group has
// `owning_group_rights` of its own, given whether the copy kept its owner and
// its group and carries the input's access list. A set-id bit stays only with
// the owner or group it goes with. When the group is not kept, the old
// group's members become others and the new group's members were others: the
// group class and the others class then both get only what both had. When
// the owner is not kept, the old owner falls into one of those classes: each
// then gets no more than the old owner had. A list's
// mask stands in the mode's group bits: without the list, they give the
// owning group no more than its own entry did.
mode_t ModeForCopy(mode_t input_mode, bool owner_kept, bool group_kept, bool access_list_carried,
                   mode_t owning_group_rights);

// The access list to set on the copy of a file whose list is `access_list`
// and whose owner was `old_owner`, before the mode call: its mask, and the
// mode bits that setting it sets, grant nothing yet, and the mode call then
// gives them with the set-id bits. When the owner is not kept, the old owner's
// own named entry, which the owner entry shadowed, gets no right that the
// owner entry lacked. When the group is not kept, the owning-group entry gets
// no right that the others or any named group lacked, since a member of the
// new group who is also in a shut-out named group must not gain through it.
// False when `access_list` is not a list.
bool AccessListForCopy(std::string_view access_list, uid_t old_owner, bool owner_kept,
                       bool group_kept, std::string* copy);

}  // namespace cfgrenum

#endif  // CFGRENUM_PLATFORM_POSIX_RIGHTS_H_
