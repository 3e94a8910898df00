// The small steps the one checked write (FileIo.h) is made of, shared by its two ways: a copy
// that takes the file's place, and the overwrite of the file itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace filesteps {

// Stands for "It is not a file." where the steps give an error number.
constexpr int kNotAFile = -1;

// The folder part of path with its trailing slash; empty for a bare name.
std::string FolderOf(const std::string &path);

// The system's refusals of a right (EACCES, EPERM).
bool IsRefusal(int error);

// Writes all of bytes at the file's position (write, never pwrite); 0 or the error.
int WriteAll(int fd, std::string_view bytes);
// Writes bytes at offset `at` (pwrite); 0 or the error, *done the bytes written before it.
int WriteAt(int fd, std::string_view bytes, off_t at, size_t *done = nullptr);
// Reads size bytes from offset `at`; 0 or the error (EIO when the file is shorter).
int ReadAt(int fd, char *into, size_t size, off_t at);

// 0 once the file's bytes are on disk, else the error; a file system that cannot sync counts
// as synced.
int SyncFile(int fd);
// Makes a change of names in the folder last over a crash; a folder that cannot be synced
// changes nothing.
void SyncFolder(const std::string &folder);

// Six letters and digits, new each time.
std::string RandomLetters();

// A hidden name beside the file: "." and the name, cut so that what is added still fits the
// 255 bytes a folder entry allows, then ".".
std::string HiddenStem(const std::string &folder, const std::string &name);

// A file with no name in the folder, made with mode (less the umask), so that nothing is left
// behind whatever ends the writing. Where the file system has no such files, a new file named
// stem followed by six letters (*named then holds its name). The descriptor, or -1 and errno.
int OpenTemporary(const std::string &folder, const std::string &stem, mode_t mode, std::string *named);

// Gives the unnamed file fd the name `name`, which must not exist; 0 or the error.
int LinkUnnamed(int fd, const std::string &name);

// Gives the unnamed file fd a name no other file has: stem, six letters, then end; 0 or the
// error.
int LinkFresh(int fd, const std::string &stem, const std::string &end, std::string *name);

} // namespace filesteps
