// Whole-file reading with a size limit, and the one way every save writes its file: the bytes
// go to a file beside the target that has everything the old one had, which then takes its
// place in one rename; where no such file can be had, the old file is overwritten in place.
#pragma once

#include "core/base/Result.h"

#include <cstddef>
#include <string>
#include <string_view>

// Opens the regular file at path to read, without waiting: a pipe or a device, even one put
// in the file's place meanwhile, is refused instead of waited on for ever. The descriptor
// (close-on-exec, still non-blocking) is the caller's to close; *st, when given, is its
// status. Fails with NotAFile (a folder, a pipe, a device, a socket) or CannotOpen, naming
// the path.
struct stat;
Result<int> OpenFileToRead(const std::string &path, struct stat *st = nullptr);

// The bytes of the regular file at path when it holds at most maxBytes bytes. Fails as
// OpenFileToRead does, or with CannotRead or TooLarge (nothing is read); the error names the
// path.
Result<std::string> ReadWholeFile(const std::string &path, size_t maxBytes);

// Writes bytes as the file at path; succeeds only once every byte is on disk, else fails with
// CannotWrite, naming the path, and the file is as it was.
// - A symbolic link is followed and stays: its target is written, and made when it is missing.
//   Links in a circle or too deep fail. A folder, a pipe, a device or a socket (or a link to
//   one) is refused ("It is not a file.") and left alone.
// - The bytes go to a file with no name beside the target (one with a hidden name where the
//   file system has none), which gets the old file's owner, group, extended attributes (its
//   ACL among them) and permission bits and then replaces it in one rename; whatever ends the
//   save, no temporary file stays behind.
// - Where that copy cannot stand in for the old file, the old file is overwritten in place,
//   keeping everything but its contents: the folder refuses the copy or the rename (no right
//   to write it, or a sticky folder and another's file), the file has more than one name, or
//   its owner, group or attributes cannot be given to a copy. The room for the new contents
//   is taken first (filling a sparse file's holes too), and on a file system that copies on
//   write the free room must hold them, so that a full disk stops the save before an old byte
//   changes; any later failure puts the old bytes back. Where even that fails the error is
//   Damaged and says that the file holds part of the new contents.
Result<void> WriteFileReplacing(const std::string &path, std::string_view bytes);

// The reason a file error gives for the system's error number, worded for the user.
std::string FileErrorReason(int code);

// Whether the error is one of the file errors above, Damaged among them (not TooLarge: that
// one the caller words).
bool IsFileError(const Error &error);
// A file error as the user reads it: what failed, the file in quotes, and why on a line of
// its own ("Cannot write \"/x/y.csv\".\nAccess was denied."); a damaged file adds a line that
// says so.
std::string FileErrorText(const Error &error);
