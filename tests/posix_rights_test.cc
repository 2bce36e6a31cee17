// The rules of the new file's rights on POSIX, row by row, without root.
#include "platform/posix_rights.h"

#include <endian.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>

#include <cstring>
#include <string>
#include <vector>

#include "row_name.h"

namespace cfgrenum {
namespace {

using cfgrenum::PrintTo;

// Id maps in the three-number form of /proc uid_map lines: the first id inside, the first id
// outside, and how many ids follow; this one maps all 4294967295 ids from 0 in one line.
constexpr char kEveryId[] = "         0          0 4294967295\n";
// Two lines that together cover what kEveryId covers: 65536 ids from 0, then 4294901759 ids from
// 65536, 4294967295 in all, so the map counts as whole however it is split.
constexpr char kEveryIdInTwoLines[] = "0 0 65536\n65536 65536 4294901759\n";
// Only ids 0 to 65535 are mapped, so 65534 is mapped yet other ids are not.
constexpr char kUpTo65535[] = "0 0 65536\n";
// Only ids 0 and 65534 are mapped, one each.
constexpr char kRootAndNobody[] = "0 0 1\n65534 65534 1\n";
// The id that unmapped ids show as, passed along with each map.
constexpr unsigned long kOverflowId = 65534;

// A row for MayStandForUnmappedId: the id seen, the map text, the vouched flag passed as the third
// argument, and the expected answer.
struct UnmappedIdCase {
  const char* name;
  unsigned long id;
  const char* id_map;
  bool vouched;
  bool may_stand_for_unmapped;
};

class UnmappedIdTest : public testing::TestWithParam<UnmappedIdCase> {};

// By the table, the answer is true only for the overflow id, in a map that leaves some ids out and
// when the id is not vouched; an empty map text counts as partial.
TEST_P(UnmappedIdTest, OnlyTheOverflowIdUnvouchedInAPartialMap) {
  const UnmappedIdCase& c = GetParam();
  EXPECT_EQ(MayStandForUnmappedId(c.id, {kOverflowId, c.id_map}, c.vouched),
            c.may_stand_for_unmapped);
}

// RootAndNobody maps 65534 itself, but with other ids left out, the 65534 shown may be the real
// nobody or any unmapped id, so the answer is true.
INSTANTIATE_TEST_SUITE_P(
    Table, UnmappedIdTest,
    testing::Values(UnmappedIdCase{"OtherId", 1000, kRootAndNobody, false, false},
                    UnmappedIdCase{"EveryIdMapped", kOverflowId, kEveryId, false, false},
                    UnmappedIdCase{"EveryIdInTwoLines", kOverflowId, kEveryIdInTwoLines, false,
                                   false},
                    // The real nobody and an unmapped id look the same here.
                    UnmappedIdCase{"RootAndNobody", kOverflowId, kRootAndNobody, false, true},
                    UnmappedIdCase{"UpTo65535", kOverflowId, kUpTo65535, false, true},
                    UnmappedIdCase{"UpTo65535Vouched", kOverflowId, kUpTo65535, true, false},
                    UnmappedIdCase{"UnreadableMap", kOverflowId, "", false, true}),
    RowName());

// A row for OwnershipToAsk: the input's owner and group, the flag passed as its second argument,
// the user and group maps, and the ownership expected back.
struct OwnershipCase {
  const char* name;
  Ownership input;
  bool owner_only_request_granted;
  const char* user_map;
  const char* group_map;
  Ownership asked;
};

class OwnershipTest : public testing::TestWithParam<OwnershipCase> {};

// kSameOwner or kSameGroup in the expected answer marks an id that is not asked for; the chown
// table below bears this out, since a refused request that holds kSameOwner leaves nothing less to
// ask.
TEST_P(OwnershipTest, AsksOnlyForIdsThatAreNoOneElses) {
  const OwnershipCase& c = GetParam();
  EXPECT_EQ(OwnershipToAsk(c.input, c.owner_only_request_granted, {kOverflowId, c.user_map},
                           {kOverflowId, c.group_map}),
            c.asked);
}

// The overflow id as both owner and group, the case in which a mapped nobody and an unmapped id
// can't be told apart.
constexpr Ownership kNobodys{65534, 65534};

// When every id is mapped, 65534 can only be nobody, so it is asked for like any other id. With
// maps that leave ids out, a 65534 is asked for only where the table grants it. An id other than
// 65534, such as 1000, is always asked for.
INSTANTIATE_TEST_SUITE_P(
    Table, OwnershipTest,
    testing::Values(
        OwnershipCase{"Ordinary", {2001, 3001}, true, kEveryId, kEveryId, {2001, 3001}},
        OwnershipCase{"NobodyOutsideNamespaces", kNobodys, false, kEveryId, kEveryId, kNobodys},
        // Root may open it so when the owner is mapped, whatever the group;
        // the owner may whatever both are.
        OwnershipCase{
            "RealNobodyMapped", kNobodys, true, kUpTo65535, kUpTo65535, {65534, kSameGroup}},
        OwnershipCase{"SomeoneUnmapped",
                      kNobodys,
                      false,
                      kRootAndNobody,
                      kRootAndNobody,
                      {kSameOwner, kSameGroup}},
        OwnershipCase{"UnmappedGroupOfAVouchedOwner",
                      {1000, 65534},
                      true,
                      kUpTo65535,
                      kUpTo65535,
                      {1000, kSameGroup}},
        OwnershipCase{"UnmappedGroupOnly",
                      {1000, 65534},
                      false,
                      kRootAndNobody,
                      kRootAndNobody,
                      {1000, kSameGroup}},
        // Each kind of id by its own map.
        OwnershipCase{
            "GroupByTheGroupMap", {2001, 65534}, false, kEveryId, kUpTo65535, {2001, kSameGroup}},
        OwnershipCase{
            "OwnerByTheUserMap", kNobodys, false, kUpTo65535, kEveryId, {kSameOwner, 65534}}),
    RowName());

// A row for MayReadThroughLink: the owner of the link, the id of whoever runs the tool, and the
// expected answer.
struct LinkCase {
  const char* name;
  uid_t link_owner;
  uid_t runner;
  bool may_read;
};

class LinkTest : public testing::TestWithParam<LinkCase> {};

// The table allows a read only where the two ids are equal, and root gets no exception.
TEST_P(LinkTest, OnlyThroughTheRunnersOwnLink) {
  EXPECT_EQ(MayReadThroughLink(GetParam().link_owner, GetParam().runner), GetParam().may_read);
}

INSTANTIATE_TEST_SUITE_P(Table, LinkTest,
                         testing::Values(LinkCase{"Own", 2001, 2001, true},
                                         LinkCase{"RootsOwn", 0, 0, true},
                                         // Root is bound too: the link may lead to
                                         // what only root may read.
                                         LinkCase{"SomeoneElsesForRoot", 2001, 0, false},
                                         LinkCase{"RootsForSomeoneElse", 0, 2001, false},
                                         LinkCase{"SomeoneElses", 2002, 2001, false}),
                         RowName());

// A row for MayReplace: the input's mode, whether the runner is root or the owner, whether write
// access was granted, and the expected answer.
struct ReplaceCase {
  const char* name;
  mode_t mode;
  bool runner_is_root;
  bool runner_is_owner;
  bool write_access_granted;
  bool may_replace;
};

class ReplaceTest : public testing::TestWithParam<ReplaceCase> {};

// By the table, the mode must hold some write bit for anyone. Beyond that, granted write access,
// being root, or being the owner each suffice. 0444 is refused to all three, and 06555 shows that
// the set-id bits are not write bits.
TEST_P(ReplaceTest, OnlyAWritableFileByOneWhoMayWriteIt) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(MayReplace(c.mode, c.runner_is_root, c.runner_is_owner, c.write_access_granted),
            c.may_replace);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceTest,
    testing::Values(ReplaceCase{"Writable", 0644, false, false, true, true},
                    // The folder lets them rename over it; the file does not.
                    ReplaceCase{"NotWritableToTheRunner", 0644, false, false, false, false},
                    ReplaceCase{"ReadOnly", 0444, false, false, true, false},
                    ReplaceCase{"WritableByTheOthersOnly", 0446, false, false, true, true},
                    // The owner may give themselves write, and keeps the file.
                    ReplaceCase{"OwnerOfAFileOnlyOthersMayWrite", 0446, false, true, false, true},
                    ReplaceCase{"OwnerOfAReadOnlyFile", 0444, false, true, false, false},
                    ReplaceCase{"RootOnAWritableFile", 0644, true, false, false, true},
                    ReplaceCase{"RootOnAReadOnlyFile", 0444, true, false, false, false},
                    ReplaceCase{"RootOnASetIdReadOnlyFile", 06555, true, false, false, false}),
    RowName());

// A row for AnswerToFailedChown: the errno of the failed call, the ownership that was asked for,
// and the expected answer.
struct ChownCase {
  const char* name;
  int error;
  Ownership asked;
  ChownAnswer answer;
};

class ChownAnswerTest : public testing::TestWithParam<ChownCase> {};

// EPERM on a request that names an owner retries with the group only, and EPERM on a group-only
// request keeps the file as it is. EINTR asks again in both cases. EIO, EROFS and EINVAL fail.
TEST_P(ChownAnswerTest, OnlyARefusalKeepsLess) {
  EXPECT_EQ(AnswerToFailedChown(GetParam().error, GetParam().asked), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChownAnswerTest,
    testing::Values(ChownCase{"Refused", EPERM, {2001, 3001}, ChownAnswer::kAskForGroupOnly},
                    ChownCase{"GroupRefused", EPERM, {kSameOwner, 3001}, ChownAnswer::kLeaveAsIs},
                    ChownCase{"Interrupted", EINTR, {2001, 3001}, ChownAnswer::kAskAgain},
                    ChownCase{
                        "GroupInterrupted", EINTR, {kSameOwner, 3001}, ChownAnswer::kAskAgain},
                    ChownCase{"DeviceFailed", EIO, {2001, 3001}, ChownAnswer::kFail},
                    ChownCase{"ReadOnlyFileSystem", EROFS, {2001, 3001}, ChownAnswer::kFail},
                    ChownCase{"NotMapped", EINVAL, {kSameOwner, 3001}, ChownAnswer::kFail}),
    RowName());

// A row for ModeForCopy: the input's mode, whether owner and group are kept, whether the access
// list is carried, the owning group's rights, and the mode expected for the copy.
struct ModeCase {
  const char* name;
  mode_t input;
  bool owner_kept;
  bool group_kept;
  bool access_list_carried;
  mode_t owning_group_rights;
  mode_t copy;
};

class ModeForCopyTest : public testing::TestWithParam<ModeCase> {};

// File-type bits drop out: 0106755 becomes 06755. The set-user-id bit survives only with the
// owner, and set-group-id only with the group. When the group is not kept, group and others both
// get what the owning group and others share; in GroupAndOthersShareSome, 03 and 05 share 01, so
// 0635 becomes 0611.
TEST_P(ModeForCopyTest, NoOneGainsARightOrASetIdBit) {
  const ModeCase& c = GetParam();
  EXPECT_EQ(ModeForCopy(c.input, c.owner_kept, c.group_kept, c.access_list_carried,
                        c.owning_group_rights),
            c.copy)
      << std::oct << "0" << c.input;
}

// When the owner is not kept, group and others are cut to the old owner's bits: in
// OldOwnerBelowGroup, 0464 becomes 0444. Without the list carried, the group bits become the
// owning-group rights: 0640 with rights 0 becomes 0600.
INSTANTIATE_TEST_SUITE_P(
    Table, ModeForCopyTest,
    testing::Values(ModeCase{"AllKept", 0106755, true, true, true, 05, 06755},
                    ModeCase{"StickyKept", 01644, true, true, true, 04, 01644},
                    ModeCase{"OwnerNotKept", 06775, false, true, true, 07, 02775},
                    ModeCase{"GroupNotKept", 06775, true, false, true, 07, 04755},
                    ModeCase{"NeitherKept", 06664, false, false, true, 06, 0644},
                    // The old group was shut out while others could read.
                    ModeCase{"GroupShutOut", 0604, false, false, true, 0, 0600},
                    ModeCase{"OthersShutOut", 0640, false, false, true, 04, 0600},
                    // The list's owning-group entry has less than its mask.
                    ModeCase{"OwningGroupEntryShutOut", 0644, true, false, true, 0, 0600},
                    ModeCase{"GroupAndOthersShareSome", 0635, true, false, true, 03, 0611},
                    // The mask stays a mask while the list is carried.
                    ModeCase{"MaskAboveTheEntryCarried", 0640, true, true, true, 0, 0640},
                    // The group bits were the mask of a list that the copy
                    // lacks: they now stand for the owning group alone.
                    ModeCase{"MaskAboveTheEntryNotCarried", 0640, true, true, false, 0, 0600},
                    ModeCase{"SetGroupIdNotCarried", 02670, true, true, false, 05, 02650},
                    ModeCase{"NeitherKeptNotCarried", 0664, false, false, false, 04, 0644},
                    // A member of the group runs on alice's file and owns the
                    // copy: alice, now in the group or others, gains nothing.
                    ModeCase{"OldOwnerBelowGroup", 0464, false, true, true, 06, 0444},
                    ModeCase{"OldOwnerBelowOthers", 0446, false, true, true, 04, 0444},
                    ModeCase{"OldOwnerBelowBoth", 02077, false, true, false, 07, 02000},
                    ModeCase{"OldOwnerBelowNotCarried", 0464, false, true, false, 06, 0444},
                    ModeCase{"OldOwnerReadsOnlyNeitherKept", 0466, false, false, true, 06, 0444},
                    ModeCase{"OwnerNotKept644", 0644, false, true, true, 04, 0644},
                    ModeCase{"OwnerNotKept664", 0664, false, true, true, 06, 0664},
                    ModeCase{"OwnerNotKept600", 0600, false, true, true, 0, 0600}),
    RowName());

// An access list as the system stores it.
struct Entry {
  // The fields of one stored entry; the id stays ACL_UNDEFINED_ID for entries that name no user or
  // group.
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id = ACL_UNDEFINED_ID;
};

// Builds the extended-attribute form of a list: a little-endian version header, then each entry as
// little-endian tag, permissions and id; no entries give the header alone.
std::string ListOf(const std::vector<Entry>& entries) {
  posix_acl_xattr_header header{htole32(POSIX_ACL_XATTR_VERSION)};
  std::string list(reinterpret_cast<const char*>(&header), sizeof header);
  for (const Entry& e : entries) {
    const posix_acl_xattr_entry entry{htole16(e.tag), htole16(e.permissions), htole32(e.id)};
    list.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  }
  return list;
}

// kAlice owns the input and is passed to AccessListForCopy; kCarol is a named user, and kOther a
// named group.
constexpr std::uint32_t kAlice = 2001;
constexpr std::uint32_t kCarol = 2003;
constexpr std::uint32_t kOther = 3002;

// A row for AccessListForCopy: the input list, whether owner and group are kept, and the expected
// list.
struct AccessListCase {
  const char* name;
  std::vector<Entry> input;  // alice's
  bool owner_kept;
  bool group_kept;
  std::vector<Entry> copy;  // as set before the mode call
};

class AccessListTest : public testing::TestWithParam<AccessListCase> {};

// In every row the mask and the other entry of the copy are 0, or the owning-group entry is 0 when
// there is no mask. Named user entries keep their rights, apart from the case below.
TEST_P(AccessListTest, GrantsNothingBeforeTheModeAndNoGainAfter) {
  std::string copy;
  ASSERT_TRUE(AccessListForCopy(ListOf(GetParam().input), kAlice, GetParam().owner_kept,
                                GetParam().group_kept, &copy));
  EXPECT_EQ(copy, ListOf(GetParam().copy));
}

// When the group is not kept, the owning-group entry drops to what the other entries let through.
// In NamedGroupShutOut, kOther's 0 brings 4 to 0; in OwningGroupAboveOthers, others' 4 brings 6 to
// 4. Once kAlice no longer owns the file, her named entry is cut from 6 to the owner entry's 4.
INSTANTIATE_TEST_SUITE_P(
    Table, AccessListTest,
    testing::Values(AccessListCase{"NamedUserKept",
                                   {{ACL_USER_OBJ, 7},
                                    {ACL_USER, 7, kCarol},
                                    {ACL_GROUP_OBJ, 5},
                                    {ACL_MASK, 7},
                                    {ACL_OTHER, 5}},
                                   true,
                                   true,
                                   {{ACL_USER_OBJ, 7},
                                    {ACL_USER, 7, kCarol},
                                    {ACL_GROUP_OBJ, 5},
                                    {ACL_MASK, 0},
                                    {ACL_OTHER, 0}}},
                    // Without a mask the owning-group entry is the mode's group class.
                    AccessListCase{"NoMask",
                                   {{ACL_USER_OBJ, 6}, {ACL_GROUP_OBJ, 4}, {ACL_OTHER, 4}},
                                   true,
                                   true,
                                   {{ACL_USER_OBJ, 6}, {ACL_GROUP_OBJ, 0}, {ACL_OTHER, 0}}},
                    // A member of the new group who is in `other` must not gain.
                    AccessListCase{"NamedGroupShutOut",
                                   {{ACL_USER_OBJ, 6},
                                    {ACL_GROUP_OBJ, 4},
                                    {ACL_GROUP, 0, kOther},
                                    {ACL_MASK, 4},
                                    {ACL_OTHER, 4}},
                                   false,
                                   false,
                                   {{ACL_USER_OBJ, 6},
                                    {ACL_GROUP_OBJ, 0},
                                    {ACL_GROUP, 0, kOther},
                                    {ACL_MASK, 0},
                                    {ACL_OTHER, 0}}},
                    AccessListCase{"NamedGroupShutOutButKept",
                                   {{ACL_USER_OBJ, 6},
                                    {ACL_GROUP_OBJ, 4},
                                    {ACL_GROUP, 0, kOther},
                                    {ACL_MASK, 4},
                                    {ACL_OTHER, 4}},
                                   true,
                                   true,
                                   {{ACL_USER_OBJ, 6},
                                    {ACL_GROUP_OBJ, 4},
                                    {ACL_GROUP, 0, kOther},
                                    {ACL_MASK, 0},
                                    {ACL_OTHER, 0}}},
                    // Members of the new group were others before.
                    AccessListCase{"OwningGroupAboveOthers",
                                   {{ACL_USER_OBJ, 6},
                                    {ACL_USER, 6, kCarol},
                                    {ACL_GROUP_OBJ, 6},
                                    {ACL_MASK, 6},
                                    {ACL_OTHER, 4}},
                                   false,
                                   false,
                                   {{ACL_USER_OBJ, 6},
                                    {ACL_USER, 6, kCarol},
                                    {ACL_GROUP_OBJ, 4},
                                    {ACL_MASK, 0},
                                    {ACL_OTHER, 0}}},
                    // The group is kept, whoever owns it now.
                    AccessListCase{
                        "OwningGroupAboveOthersGroupKept",
                        {{ACL_USER_OBJ, 6}, {ACL_GROUP_OBJ, 6}, {ACL_MASK, 6}, {ACL_OTHER, 4}},
                        false,
                        true,
                        {{ACL_USER_OBJ, 6}, {ACL_GROUP_OBJ, 6}, {ACL_MASK, 0}, {ACL_OTHER, 0}}},
                    // Alice's own entry, shadowed while she owned the file,
                    // counts once she no longer does.
                    AccessListCase{"OldOwnersNamedEntry",
                                   {{ACL_USER_OBJ, 4},
                                    {ACL_USER, 6, kAlice},
                                    {ACL_USER, 6, kCarol},
                                    {ACL_GROUP_OBJ, 6},
                                    {ACL_MASK, 6},
                                    {ACL_OTHER, 4}},
                                   false,
                                   true,
                                   {{ACL_USER_OBJ, 4},
                                    {ACL_USER, 4, kAlice},
                                    {ACL_USER, 6, kCarol},
                                    {ACL_GROUP_OBJ, 6},
                                    {ACL_MASK, 0},
                                    {ACL_OTHER, 0}}},
                    AccessListCase{"OldOwnersNamedEntryWhileKept",
                                   {{ACL_USER_OBJ, 4},
                                    {ACL_USER, 6, kAlice},
                                    {ACL_GROUP_OBJ, 6},
                                    {ACL_MASK, 6},
                                    {ACL_OTHER, 4}},
                                   true,
                                   true,
                                   {{ACL_USER_OBJ, 4},
                                    {ACL_USER, 6, kAlice},
                                    {ACL_GROUP_OBJ, 6},
                                    {ACL_MASK, 0},
                                    {ACL_OTHER, 0}}}),
    RowName());

// Three texts that no list can be: two bytes, too short for a header; a header whose first version
// byte is set to 1; and a valid header followed by three bytes that make no whole entry.
TEST(AccessListTest, RefusesWhatIsNoList) {
  std::string copy;
  std::string wrong_version = ListOf({{ACL_USER_OBJ, 6}});
  wrong_version[0] = 1;
  // Each is refused with false rather than read as a list.
  for (const std::string& text : {std::string("xy"), wrong_version, ListOf({}) + "abc"}) {
    EXPECT_FALSE(AccessListForCopy(text, kAlice, true, true, &copy))
        << testing::PrintToString(text);
  }
}

// A row for OwningGroupRights: the mode, the list text (empty for none), and the rights expected.
struct OwningGroupCase {
  const char* name;
  mode_t mode;
  std::string list;
  mode_t rights;
};

class OwningGroupRightsTest : public testing::TestWithParam<OwningGroupCase> {};

// With no list, the rights are the mode's group bits: 0654 gives 05. With a list, they come from
// the list's owning-group entry: 0 even though the mask and the mode say 7.
TEST_P(OwningGroupRightsTest, FromTheListsEntryOrTheMode) {
  EXPECT_EQ(OwningGroupRights(GetParam().mode, GetParam().list), GetParam().rights);
}

INSTANTIATE_TEST_SUITE_P(Table, OwningGroupRightsTest,
                         testing::Values(OwningGroupCase{"NoList", 0654, "", 05},
                                         // The mode's group bits are the mask then.
                                         OwningGroupCase{"List", 0674,
                                                         ListOf({{ACL_USER_OBJ, 6},
                                                                 {ACL_USER, 7, kCarol},
                                                                 {ACL_GROUP_OBJ, 0},
                                                                 {ACL_MASK, 7},
                                                                 {ACL_OTHER, 4}}),
                                                         0}),
                         RowName());

}  // namespace
}  // namespace cfgrenum
