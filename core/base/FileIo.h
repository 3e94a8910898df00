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
//   Links in a circle or more than 40 deep fail. In a sticky folder that anyone may write
//   (such as /tmp), only a link of the user's own or of the folder's owner is followed;
//   another's is refused ("Access was denied."). A folder, a pipe, a device or a socket (or a
//   link to one) is refused ("It is not a file.") and left alone.
// - The bytes go to a file with no name beside the target, which gets the old file's owner,
//   group and extended attributes (its ACL among them), then the bytes, then its permission
//   bits (set-id bits too) and file capabilities, which writing would clear, and then replaces
//   it in one rename. A new file gets its mode as any new file does. Where the file system has
//   no unnamed files, a file with a hidden name stands in, which a kill can leave behind.
// - Where that copy cannot stand in for the old file, the old file is overwritten in place,
//   keeping everything but its contents: the folder refuses the copy or the rename (no right
//   to write it, a sticky folder and another's file, a file mounted over the old one, a hidden
//   name too long), the file has more than one name, or its owner, group, attributes or mode
//   cannot be given to a copy. The overwrite holds a lock on the file against other savers
//   (waiting some seconds for one that holds it: "It is in use by another program."),
//   and fails when the file changed after its old bytes were read ("It was changed by another
//   program meanwhile."). Those old bytes stay on disk until the new ones are, in a copy
//   readable by the user alone: beside the file as ".NAME.XXXXXX.old" where the folder takes
//   it, else as "NAME.XXXXXX.old" in the user's cache folder ($XDG_CACHE_HOME or ~/.cache,
//   then kurvex/). The room the new contents need and the file has not is taken first (its
//   holes and its growth), and where overwriting needs room of its own (a file system that
//   copies on write, blocks shared with another file) the free room must hold them, so that a
//   full disk stops the save before an old byte changes; any later failure puts the old bytes
//   back. Where even that fails the error is Damaged: it says that the file holds part of the
//   new contents, and where the copy of the old ones is kept.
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
