// The Windows backend's decisions, on the facts it would read.
#include "platform/win32_file_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "row_name.h"

namespace cfgrenum::win32 {
namespace {

using cfgrenum::PrintTo;

// A plain file of one name, reached directly and not the input.
constexpr WorkingFileFacts kPlain{kFileTypeDisk, kAttributeArchive, 1, false, true};

// A row holds the facts about a candidate working file and the error WorkingFileRefusal must
// return; kNoError means the file is accepted.
struct WorkingFileCase {
  const char* name;
  WorkingFileFacts facts;
  ErrorCode refusal;
};

class WorkingFileRefusalTest : public testing::TestWithParam<WorkingFileCase> {};

// Each row but PlainFile changes one field of kPlain, so a refusal can come only from that field.
TEST_P(WorkingFileRefusalTest, RefusesAllButAPlainFileOfItsOwn) {
  EXPECT_EQ(WorkingFileRefusal(GetParam().facts), GetParam().refusal);
}

// The facts are taken by value, so the constexpr kPlain stays as it is and each row changes its
// own copy.
WorkingFileFacts With(WorkingFileFacts facts, void (*change)(WorkingFileFacts&)) {
  change(facts);
  return facts;
}

INSTANTIATE_TEST_SUITE_P(
    Facts, WorkingFileRefusalTest,
    testing::Values(
        WorkingFileCase{"PlainFile", kPlain, kNoError},
        WorkingFileCase{"HiddenSystemReadOnlyFile",
                        With(kPlain,
                             [](WorkingFileFacts& f) {
                               // Hidden, system, read-only and normal marks on their own do not
                               // make the file refused.
                               f.attributes = kAttributeHidden | kAttributeSystem |
                                              kAttributeReadOnly | kAttributeNormal;
                             }),
                        kNoError},
        WorkingFileCase{"UnknownType", With(kPlain, [](WorkingFileFacts& f) { f.type = 0; }),
                        kErrorUnknownFileType},
        WorkingFileCase{"Pipe", With(kPlain, [](WorkingFileFacts& f) { f.type = kFileTypePipe; }),
                        kErrorAccessDenied},
        // A symbolic link or junction opened as itself: deleting it would
        // delete the link, writing it would write at its far end.
        WorkingFileCase{"ReparsePoint",
                        With(kPlain,
                             [](WorkingFileFacts& f) {
                               // Archive stays set, so this row differs from kPlain by the reparse
                               // mark alone.
                               f.attributes = kAttributeReparsePoint | kAttributeArchive;
                             }),
                        kErrorAccessDenied},
        WorkingFileCase{
            "Folder", With(kPlain, [](WorkingFileFacts& f) { f.attributes = kAttributeDirectory; }),
            kErrorAccessDenied},
        WorkingFileCase{"SecondHardLink", With(kPlain, [](WorkingFileFacts& f) { f.links = 2; }),
                        kErrorAccessDenied},
        WorkingFileCase{"TheInputByAnotherName",
                        With(kPlain, [](WorkingFileFacts& f) { f.is_input = true; }),
                        kErrorAccessDenied},
        WorkingFileCase{"ReachedThroughALink",
                        With(kPlain, [](WorkingFileFacts& f) { f.reached_directly = false; }),
                        kErrorAccessDenied}),
    RowName());

// A row holds the error from opening the working file anew after a stale one was deleted, whether
// that open created the file, and the result expected.
struct StaleFileCase {
  const char* name;
  ErrorCode open_error;
  bool created;
  ErrorCode result;
};

class AfterStaleFileDeletedTest : public testing::TestWithParam<StaleFileCase> {};

// A name that is still taken counts as another program's hold. An open that succeeds without
// creating the file, or one that fails with access denied, becomes a sharing violation. A fresh
// creation gives kNoError, and other errors such as disk full pass through unchanged.
TEST_P(AfterStaleFileDeletedTest, ReadsATakenNameAsAnotherProgramsHold) {
  EXPECT_EQ(AfterStaleFileDeleted(GetParam().open_error, GetParam().created), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, AfterStaleFileDeletedTest,
    testing::Values(
        StaleFileCase{"CreatedAnew", kNoError, true, kNoError},
        // Still held by another program: waits to be deleted.
        StaleFileCase{"AccessDeniedWhileItWaitsToGo", kErrorAccessDenied, false,
                      kErrorSharingViolation},
        StaleFileCase{"MadeAnewByAnotherProgram", kNoError, false, kErrorSharingViolation},
        StaleFileCase{"HeldByAnotherRun", kErrorSharingViolation, false, kErrorSharingViolation},
        StaleFileCase{"DiskFull", kErrorDiskFull, false, kErrorDiskFull}),
    RowName());

// A row holds the attributes of the file being replaced and those its replacement must get.
struct AttributesCase {
  const char* name;
  std::uint32_t replaced;
  std::uint32_t replacement;
};

class AttributesOfReplacementTest : public testing::TestWithParam<AttributesCase> {};

// Hidden, system, not-content-indexed and temporary carry over, read-only, directory and reparse
// marks are dropped, and each row expects archive added; normal alone becomes archive alone.
TEST_P(AttributesOfReplacementTest, KeepsTheReplacedFilesMarksAndSetsArchive) {
  EXPECT_EQ(AttributesOfReplacement(GetParam().replaced), GetParam().replacement);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, AttributesOfReplacementTest,
    testing::Values(
        AttributesCase{"Normal", kAttributeNormal, kAttributeArchive},
        AttributesCase{"AlreadyArchived", kAttributeArchive, kAttributeArchive},
        AttributesCase{
            "OwnMarks",
            kAttributeHidden | kAttributeSystem | kAttributeNotContentIndexed | kAttributeTemporary,
            kAttributeHidden | kAttributeSystem | kAttributeNotContentIndexed |
                kAttributeTemporary | kAttributeArchive},
        // Read-only stops the replace before this; a link's or folder's
        // marks describe the old file, not the new one.
        AttributesCase{"NotPassedOn",
                       kAttributeReadOnly | kAttributeDirectory | kAttributeReparsePoint,
                       kAttributeArchive}),
    RowName());

// A row holds a path as given and the form the function must return for it.
struct PathCase {
  const char* name;
  std::wstring given;
  std::wstring expected;
};

class RenameTargetTest : public testing::TestWithParam<PathCase> {};

TEST_P(RenameTargetTest, IsTheSystemsOwnName) {
  EXPECT_EQ(RenameTarget(GetParam().given), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RenameTargetTest,
    testing::Values(
        PathCase{"Drive", L"C:\\a\\b\\config_data.c", L"\\??\\C:\\a\\b\\config_data.c"},
        PathCase{"Share", L"\\\\server\\share\\p\\config_data.c",
                 L"\\??\\UNC\\server\\share\\p\\config_data.c"},
        PathCase{"DriveInOwnForm", L"\\\\?\\C:\\p\\config_data.c", L"\\??\\C:\\p\\config_data.c"},
        PathCase{"ShareInOwnForm", L"\\\\?\\UNC\\server\\share\\config_data.c",
                 L"\\??\\UNC\\server\\share\\config_data.c"},
        PathCase{"DriveAsDevice", L"\\\\.\\C:\\p\\config_data.c", L"\\??\\C:\\p\\config_data.c"}),
    RowName());

class PathInFolderTest : public testing::TestWithParam<PathCase> {};

// Exactly one backslash stands between folder and name: one is added after C:\p but not after the
// drive root R:\, which already ends in one.
TEST_P(PathInFolderTest, HasOneSeparatorBeforeTheName) {
  EXPECT_EQ(PathInFolder(GetParam().given, L"ecd_temp"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PathInFolderTest,
    testing::Values(PathCase{"Folder", L"\\\\?\\C:\\p", L"\\\\?\\C:\\p\\ecd_temp"},
                    PathCase{"DriveRoot", L"\\\\?\\R:\\", L"\\\\?\\R:\\ecd_temp"},
                    PathCase{"Share", L"\\\\?\\UNC\\server\\share\\p",
                             L"\\\\?\\UNC\\server\\share\\p\\ecd_temp"}),
    RowName());

// The list that lets in the runner alone: no entry of the folder reaches it,
// and it lets the runner write, give and take back the rights, and delete a
// stale working file.
TEST(RunnerOnlyListTest, IsProtectedFromTheFoldersEntries) {
  // Only the protected bit is tested, through a mask; other control bits may be set beside it.
  EXPECT_NE(RunnerOnlyControl() & kControlDaclProtected, 0);
}

struct RunnerAccessCase {
  const char* name;
  std::uint32_t access;
};

class RunnerOnlyAccessTest : public testing::TestWithParam<RunnerAccessCase> {};

TEST_P(RunnerOnlyAccessTest, IncludesWhatTheRunNeeds) {
  // As a mask test, each listed right must be among those granted, and further rights may be
  // granted as well.
  EXPECT_EQ(RunnerOnlyAccess() & GetParam().access, GetParam().access);
}

INSTANTIATE_TEST_SUITE_P(
    Rights, RunnerOnlyAccessTest,
    testing::Values(RunnerAccessCase{"DeleteForTheNextRun", kAccessDelete},
                    RunnerAccessCase{"WriteDacToGiveAndTakeBack", kAccessWriteDac},
                    RunnerAccessCase{"ReadControl", kAccessReadControl},
                    RunnerAccessCase{"ReadWriteAndAttributes", kAccessAllFileSpecific}),
    RowName());

// Every failure before the rename gives the working file up, a failed flush
// among them; none after it does, nor a success.
struct StepCase {
  // A row holds a step of the working file's handling, the error met at that step, and whether
  // GivesUp must say to give the file up.
  const char* name;
  WorkingFileStep step;
  ErrorCode error;
  bool gives_up;
};

class GivesUpTest : public testing::TestWithParam<StepCase> {};

TEST_P(GivesUpTest, OnlyAFailureBeforeTheRename) {
  // Failures at giving rights, syncing, closing the input or renaming give up; failures at the
  // flush after the rename or the final close do not, and a sync with kNoError does not either.
  EXPECT_EQ(GivesUp(GetParam().step, GetParam().error), GetParam().gives_up);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, GivesUpTest,
    testing::Values(
        StepCase{"RightsRefused", WorkingFileStep::kGiveRights, kErrorAccessDenied, true},
        StepCase{"FlushFailed", WorkingFileStep::kSync, kErrorDiskFull, true},
        StepCase{"InputCloseFailed", WorkingFileStep::kCloseInput, 1117, true},
        StepCase{"RenameRefused", WorkingFileStep::kRename, kErrorSharingViolation, true},
        StepCase{"FlushAfterTheRenameFailed", WorkingFileStep::kFlushAfterRename, 1117, false},
        StepCase{"CloseAfterTheRenameFailed", WorkingFileStep::kClose, 6, false},
        StepCase{"FlushSucceeded", WorkingFileStep::kSync, kNoError, false}),
    RowName());

}  // namespace
}  // namespace cfgrenum::win32
