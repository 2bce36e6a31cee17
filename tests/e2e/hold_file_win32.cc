// Holds a file open as another Windows program would, until its standard input
// ends:
//   hold_file reader PATH  opened for reading; others may read it, no more
//   hold_file writer PATH  opened for writing; others may read it, no more
// Writes "held" CR LF to standard output once the file is open. Exit status 0
// after the hold, 2 when the file cannot be opened, 3 on wrong use.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) return 3;
  DWORD access;
  if (std::strcmp(argv[1], "reader") == 0) {
    access = GENERIC_READ;
  } else if (std::strcmp(argv[1], "writer") == 0) {
    access = GENERIC_WRITE;
  } else {
    return 3;
  }
  const HANDLE file = CreateFileA(argv[2], access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  DWORD count = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\r\n", 6, &count, nullptr);
  char byte;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr) && count > 0) {
  }
  CloseHandle(file);
  return 0;
}
