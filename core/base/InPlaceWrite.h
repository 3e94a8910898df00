// The overwrite of an existing file itself, for the saves whose copy cannot take the file's
// place (FileIo.h): it keeps everything of the file but its contents.
#pragma once

#include <string>
#include <string_view>

struct stat;

struct InPlaceOutcome
{
    // 0, or the error number (filesteps::kNotAFile for what is no file).
    int error = 0;
    // The file is neither the old nor the new one.
    bool damaged = false;
    // Where a damaged file's old contents are kept; empty when no copy could be had.
    std::string oldCopy;
};

// Overwrites the file at target (not a link), which must still be the one `decided` describes,
// with bytes. The file is locked against other writers that lock for the whole overwrite; its
// old bytes are read under the lock and kept in a copy on disk (beside the file under a hidden
// name, else in the user's cache folder) until the new bytes are on disk, so that a crash
// leaves the whole file or a whole old copy. The room the new contents need and the file has
// not is taken first; on a file system that copies on write, or a file whose blocks another
// file shares, the free room must hold them all. Any failure after a byte changed puts the
// old file back; where even that fails the outcome is damaged and the copy stays.
InPlaceOutcome WriteInPlace(const std::string &target, const struct stat &decided, std::string_view bytes);
