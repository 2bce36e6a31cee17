// Holds a file open as another Windows program would, until its standard input
// ends:
//   hold_file reader PATH            reads it; lets others read it, no more
//   hold_file writer PATH            writes it; lets others read it, no more
//   hold_file deletable-reader PATH  reads it; lets others read and delete it
//   hold_file sharing-reader PATH    reads it; lets others do anything
//   hold_file working PATH           opens or creates it as cfgrenum opens its
//                                    working file, without cutting it
//   hold_file injecting-writer PATH  writes "INJECTED" at its start; lets others
//                                    do anything
// Writes "held" CR LF to standard output once the file is open. Exit status 0
// after the hold, 2 when the file cannot be opened or written, 3 on wrong use.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

namespace {

struct Holding {
  const char* name;
  DWORD access;
  DWORD share;
  DWORD disposition;
  const char* injected;  // written at the start of the file once open, or null
};

constexpr Holding kHoldings[] = {
    {"reader", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, nullptr},
    {"writer", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, nullptr},
    {"deletable-reader", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, nullptr},
    {"sharing-reader", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
     OPEN_EXISTING, nullptr},
    {"working", GENERIC_WRITE | DELETE, FILE_SHARE_READ, OPEN_ALWAYS, nullptr},
    {"injecting-writer", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
     OPEN_EXISTING, "INJECTED"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 3;
  const Holding* holding = nullptr;
  for (const Holding& candidate : kHoldings) {
    if (std::strcmp(argv[1], candidate.name) == 0) holding = &candidate;
  }
  if (holding == nullptr) return 3;
  const HANDLE file = CreateFileA(argv[2], holding->access, holding->share, nullptr,
                                  holding->disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  DWORD count = 0;
  if (holding->injected != nullptr) {
    const DWORD size = static_cast<DWORD>(std::strlen(holding->injected));
    if (!WriteFile(file, holding->injected, size, &count, nullptr) || count != size) return 2;
  }
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\r\n", 6, &count, nullptr);
  char byte;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr) && count > 0) {
  }
  CloseHandle(file);
  return 0;
}
