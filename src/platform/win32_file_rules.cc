/*
 * Turns what the Windows backend reads from the system into its decisions, as free functions of
 * plain values with no shared state: the runner-only rights and control flags, whether a failed
 * step gives the working file up, whether an opened file may be written, the error after a stale
 * file was deleted, the replacement's attributes, and the paths for a rename and for a file in a
 * folder.
 */
#include "platform/win32_file_rules.h"

namespace cfgrenum::win32 {

std::uint32_t RunnerOnlyAccess() {
  // The four standard rights make 0xF0000; with SYNCHRONIZE and the file-specific bits the whole
  // mask is 0x1F01FF.
  constexpr std::uint32_t kStandardRequired =
      kAccessDelete | kAccessReadControl | kAccessWriteDac | kAccessWriteOwner;
  return kStandardRequired | kAccessSynchronize | kAccessAllFileSpecific;
}

std::uint16_t RunnerOnlyControl() { return kControlDaclProtected; }

bool GivesUp(WorkingFileStep step, ErrorCode error) {
  // Rests on the order of WorkingFileStep: a failure at kGiveRights, kSync, kCloseInput or kRename
  // gives up, one at kFlushAfterRename or kClose does not, and kNoError never does.
  return error != kNoError && step <= WorkingFileStep::kRename;
}

ErrorCode WorkingFileRefusal(const WorkingFileFacts& facts) {
  if (facts.type == kFileTypeUnknown) return kErrorUnknownFileType;
  if (facts.type != kFileTypeDisk) return kErrorAccessDenied;
  constexpr std::uint32_t kNotPlain = kAttributeDirectory | kAttributeReparsePoint;
  if (facts.links != 1 || (facts.attributes & kNotPlain) != 0) return kErrorAccessDenied;
  if (facts.is_input || !facts.reached_directly) return kErrorAccessDenied;
  return kNoError;
}

ErrorCode AfterStaleFileDeleted(ErrorCode open_error, bool created) {
  if (open_error == kErrorAccessDenied) return kErrorSharingViolation;
  if (open_error != kNoError) return open_error;
  return created ? kNoError : kErrorSharingViolation;
}

std::uint32_t AttributesOfReplacement(std::uint32_t replaced_attributes) {
  constexpr std::uint32_t kKept =
      kAttributeHidden | kAttributeSystem | kAttributeNotContentIndexed | kAttributeTemporary;
  // A read-only, hidden file (0x3) gives 0x22: read-only is dropped, hidden is kept and archive is
  // added.
  return (replaced_attributes & kKept) | kAttributeArchive;
}

std::wstring RenameTarget(std::wstring_view full_path) {
  constexpr std::wstring_view kObjectPrefix = L"\\??\\";
  // \\?\ and \\.\ lead into the system's own names already, without parsing.
  for (const std::wstring_view own_form : {L"\\\\?\\", L"\\\\.\\"}) {
    if (full_path.starts_with(own_form)) {
      return std::wstring(kObjectPrefix) += full_path.substr(own_form.size());
    }
  }
  constexpr std::wstring_view kShare = L"\\\\";
  if (full_path.starts_with(kShare)) {
    return (std::wstring(kObjectPrefix) += L"UNC\\") += full_path.substr(kShare.size());
  }
  return std::wstring(kObjectPrefix) += full_path;
}

std::wstring PathInFolder(std::wstring_view folder, std::wstring_view name) {
  std::wstring path(folder);
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path += name;
}

}  // namespace cfgrenum::win32
