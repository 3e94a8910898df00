// Whole-file reading with a size limit, and the one way every save writes its file: the bytes
// go to a temporary file beside the target, which then replaces it in one rename; where the
// folder takes no new file, an existing file is overwritten in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct FileIoResult
{
    bool ok = false;
    // Only from ReadWholeFile: the file holds more than the limit; nothing was read.
    bool tooLarge = false;
    // Why it failed, naming the file; empty on success.
    std::string message;
};

// Reads the regular file at path into *bytes when it holds at most maxBytes bytes.
FileIoResult ReadWholeFile(const std::string &path, size_t maxBytes, std::string *bytes);

// Writes bytes as the file at path; ok only once every byte is on disk. A file that was there
// is replaced in one rename and keeps its permission bits, its group where the user may set it
// and its owner where the user may hand it back; on any failure it is left as it was and no
// temporary file stays behind. Where the folder refuses the temporary file or the rename (no
// right to write it, or a sticky folder and another's file), a file the user may write is
// overwritten in place instead, keeping everything but its contents: what outgrows the old
// file is written first and a full disk then stops the save with the old contents untouched.
// A symbolic link is followed: its target is written.
FileIoResult WriteFileReplacing(const std::string &path, std::string_view bytes);
