/*
 * Copies an Exception's message into its fixed in-object buffer, cut to 255 bytes, always
 * zero-ended.
 */
#include "failure/failure.h"

#include <algorithm>
#include <cstring>

namespace cfgrenum {

Exception::Exception(std::string_view message) {
  const std::size_t length = std::min(message.size(), kMessageCapacity - 1);
  std::memcpy(message_, message.data(), length);
  message_[length] = '\0';
}

}  // namespace cfgrenum
