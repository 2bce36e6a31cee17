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

constexpr char kEveryId[] = "         0          0 4294967295\n";
constexpr char kEveryIdInTwoLines[] = "0 0 65536\n65536 65536 4294901759\n";
constexpr char kUpTo65535[] = "0 0 65536\n";
constexpr char kRootAndNobody[] = "0 0 1\n65534 65534 1\n";
constexpr unsigned long kOverflowId = 65534;

struct UnmappedIdCase {
  const char* name;
  unsigned long id;
  const char* id_map;
  bool vouched;
  bool may_stand_for_unmapped;
};

class UnmappedIdTest : public testing::TestWithParam<UnmappedIdCase> {};

TEST_P(UnmappedIdTest, OnlyTheOverflowIdUnvouchedInAPartialMap) {
  const UnmappedIdCase& c = GetParam();
  EXPECT_EQ(MayStandForUnmappedId(c.id, {kOverflowId, c.id_map}, c.vouched),
            c.may_stand_for_unmapped);
}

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

struct OwnershipCase {
  const char* name;
  Ownership input;
  uid_t runner;
  bool owner_only_request_granted;
  const char* id_map;
  Ownership asked;
};

class OwnershipTest : public testing::TestWithParam<OwnershipCase> {};

TEST_P(OwnershipTest, AsksOnlyForIdsThatAreNoOneElses) {
  const OwnershipCase& c = GetParam();
  const IdMapping mapping{kOverflowId, c.id_map};
  EXPECT_EQ(OwnershipToAsk(c.input, c.runner, c.owner_only_request_granted, mapping, mapping),
            c.asked);
}

constexpr Ownership kNobodys{65534, 65534};

INSTANTIATE_TEST_SUITE_P(
    Table, OwnershipTest,
    testing::Values(
        OwnershipCase{"Ordinary", {2001, 3001}, 0, true, kEveryId, {2001, 3001}},
        OwnershipCase{"NobodyOutsideNamespaces", kNobodys, 0, false, kEveryId, kNobodys},
        // Root may open it so only when the owner and group are both mapped.
        OwnershipCase{"RealNobodyMapped", kNobodys, 0, true, kUpTo65535, kNobodys},
        OwnershipCase{
            "SomeoneUnmapped", kNobodys, 0, false, kRootAndNobody, {kSameOwner, kSameGroup}},
        // The owner may open it so whatever the group is.
        OwnershipCase{"RunnerIsTheOwner", kNobodys, 65534, true, kUpTo65535, {65534, kSameGroup}},
        OwnershipCase{
            "UnmappedGroupOnly", {1000, 65534}, 0, false, kRootAndNobody, {1000, kSameGroup}}),
    RowName());

struct ChownCase {
  const char* name;
  int error;
  Ownership asked;
  ChownAnswer answer;
};

class ChownAnswerTest : public testing::TestWithParam<ChownCase> {};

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

struct ModeCase {
  const char* name;
  mode_t input;
  bool owner_kept;
  bool group_kept;
  mode_t owning_group_rights;
  mode_t copy;
};

class ModeForCopyTest : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeForCopyTest, NoOneGainsARightOrASetIdBit) {
  const ModeCase& c = GetParam();
  EXPECT_EQ(ModeForCopy(c.input, c.owner_kept, c.group_kept, c.owning_group_rights), c.copy)
      << std::oct << "0" << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModeForCopyTest,
    testing::Values(ModeCase{"AllKept", 0106755, true, true, 05, 06755},
                    ModeCase{"StickyKept", 01644, true, true, 04, 01644},
                    ModeCase{"OwnerNotKept", 06775, false, true, 07, 02775},
                    ModeCase{"GroupNotKept", 06775, true, false, 07, 04755},
                    ModeCase{"NeitherKept", 06664, false, false, 06, 0644},
                    // The old group was shut out while others could read.
                    ModeCase{"GroupShutOut", 0604, false, false, 0, 0600},
                    ModeCase{"OthersShutOut", 0640, false, false, 04, 0600},
                    // The list's owning-group entry has less than its mask.
                    ModeCase{"OwningGroupEntryShutOut", 0644, true, false, 0, 0600},
                    ModeCase{"GroupAndOthersShareSome", 0635, true, false, 03, 0611}),
    RowName());

// An access list as the system stores it.
struct Entry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id = ACL_UNDEFINED_ID;
};

std::string ListOf(const std::vector<Entry>& entries) {
  posix_acl_xattr_header header{htole32(POSIX_ACL_XATTR_VERSION)};
  std::string list(reinterpret_cast<const char*>(&header), sizeof header);
  for (const Entry& e : entries) {
    const posix_acl_xattr_entry entry{htole16(e.tag), htole16(e.permissions), htole32(e.id)};
    list.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  }
  return list;
}

constexpr std::uint32_t kCarol = 2003;
constexpr std::uint32_t kOther = 3002;

struct AccessListCase {
  const char* name;
  std::vector<Entry> input;
  bool group_kept;
  std::vector<Entry> copy;  // as set before the mode call
};

class AccessListTest : public testing::TestWithParam<AccessListCase> {};

TEST_P(AccessListTest, GrantsNothingBeforeTheModeAndNoGainAfter) {
  std::string copy;
  ASSERT_TRUE(AccessListForCopy(ListOf(GetParam().input), GetParam().group_kept, &copy));
  EXPECT_EQ(copy, ListOf(GetParam().copy));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccessListTest,
    testing::Values(AccessListCase{"NamedUserKept",
                                   {{ACL_USER_OBJ, 7},
                                    {ACL_USER, 7, kCarol},
                                    {ACL_GROUP_OBJ, 5},
                                    {ACL_MASK, 7},
                                    {ACL_OTHER, 5}},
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
                                   {{ACL_USER_OBJ, 6}, {ACL_GROUP_OBJ, 0}, {ACL_OTHER, 0}}},
                    // A member of the new group who is in `other` must not gain.
                    AccessListCase{"NamedGroupShutOut",
                                   {{ACL_USER_OBJ, 6},
                                    {ACL_GROUP_OBJ, 4},
                                    {ACL_GROUP, 0, kOther},
                                    {ACL_MASK, 4},
                                    {ACL_OTHER, 4}},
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
                                   {{ACL_USER_OBJ, 6},
                                    {ACL_USER, 6, kCarol},
                                    {ACL_GROUP_OBJ, 4},
                                    {ACL_MASK, 0},
                                    {ACL_OTHER, 0}}}),
    RowName());

TEST(AccessListTest, RefusesWhatIsNoList) {
  std::string copy;
  std::string wrong_version = ListOf({{ACL_USER_OBJ, 6}});
  wrong_version[0] = 1;
  for (const std::string& text : {std::string("xy"), wrong_version, ListOf({}) + "abc"}) {
    EXPECT_FALSE(AccessListForCopy(text, true, &copy)) << testing::PrintToString(text);
  }
}

struct OwningGroupCase {
  const char* name;
  mode_t mode;
  std::string list;
  mode_t rights;
};

class OwningGroupRightsTest : public testing::TestWithParam<OwningGroupCase> {};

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
