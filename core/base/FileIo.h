// Whole-file reading with a size limit, and the one way every save writes its file: the bytes
// go to a temporary file beside the target, which then replaces it in one rename; where the
// folder takes no new file, an existing file is overwritten in place.
#pragma once

#include "core/base/Result.h"

#include <cstddef>
#include <string>
#include <string_view>

// The bytes of the regular file at path when it holds at most maxBytes bytes. Fails with
// NotAFile (a folder, a pipe, a device), CannotOpen, CannotRead or TooLarge (nothing is read);
// the error names the path.
Result<std::string> ReadWholeFile(const std::string &path, size_t maxBytes);

// Writes bytes as the file at path; succeeds only once every byte is on disk, else fails with
// CannotWrite, naming the path. A file that was there is replaced in one rename and keeps its
// permission bits, its group where the user may set it and its owner where the user may hand
// it back; on any failure it is left as it was and no temporary file stays behind. Where the
// folder refuses the temporary file or the rename (no right to write it, or a sticky folder
// and another's file), a file the user may write is overwritten in place instead, keeping
// everything but its contents: what outgrows the old file is written first and a full disk
// then stops the save with the old contents untouched. A symbolic link is followed: its
// target is written.
Result<void> WriteFileReplacing(const std::string &path, std::string_view bytes);

// The reason a file error gives for the system's error number, worded for the user.
std::string FileErrorReason(int code);
// The error for a path that names a folder, a pipe or a device where a file was wanted.
Error NotAFileError(const std::string &path, bool folder);

// Whether the error is one of the file errors above (not TooLarge: that one the caller words).
bool IsFileError(const Error &error);
// A file error as the user reads it: what failed, the file in quotes, and why on a line of
// its own ("Cannot write \"/x/y.csv\".\nAccess was denied.").
std::string FileErrorText(const Error &error);
