// Whole-file reading with a size limit, and writing that never leaves a half-written file:
// the bytes go to a temporary file beside the target, which then replaces it in one rename.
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

// Writes bytes as the file at path. A file that was there keeps its permissions and is
// replaced only once every byte is on disk; on any failure it is left as it was and no
// temporary file stays behind. A symbolic link is followed: its target is replaced.
FileIoResult WriteFileReplacing(const std::string &path, std::string_view bytes);
