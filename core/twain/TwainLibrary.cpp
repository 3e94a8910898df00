/*
 * Builds the manager library's path, loads it through dlopen or through functions that tests
 * install, and holds the window check. The folder, the test functions and the check each live in a
 * function-local static, set up on first use and shared by the whole program.
 */
#include "core/twain/TwainLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace {

std::string &FolderSetting()
{
    static std::string folder;
    return folder;
}

const TwainLibraryApi *&ApiOverride()
{
    static const TwainLibraryApi *api = nullptr;
    return api;
}

// readlink does not terminate its buffer, so only n bytes are used; /opt/app/bin/prog gives
// /opt/app/bin, /prog gives /, and a failed read or a path without a slash gives ".".
std::string ProgramFolderOfProcess()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Keeps a lone slash: /data/dsm// becomes /data/dsm and / stays /; an empty folder stays empty,
// which makes SourceManagerFolder fall back to the program's folder.
std::string WithoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

TwainWindowCheck &WindowCheck()
{
    static TwainWindowCheck check = nullptr;
    return check;
}

} // namespace

void SetTwainWindowCheck(TwainWindowCheck check)
{
    WindowCheck() = check;
}

bool IsTwainWindow(void *window)
{
    if (!window)
        return false;
    const TwainWindowCheck check = WindowCheck();
    // A null window is never accepted; without an installed check any other handle is.
    return !check || check(window);
}

std::string SourceManagerFolder()
{
    return FolderSetting().empty() ? ProgramFolderOfProcess() : FolderSetting();
}

void SetSourceManagerFolder(const std::string &folder)
{
    FolderSetting() = WithoutTrailingSlash(folder);
}

std::string SourceManagerPath()
{
    std::string folder = SourceManagerFolder();
    // The root folder already ends in a slash, so the file name is appended directly there.
    if (folder != "/")
        folder += '/';
    return folder + kSourceManagerFileName;
}

void SetTwainLibraryApiForTesting(const TwainLibraryApi *api)
{
    ApiOverride() = api;
}

void *OpenSourceManagerLibrary()
{
    const std::string path = SourceManagerPath();
    // A test API opens the same path the real loader would; RTLD_NOW resolves all symbols at load,
    // so a library with unresolved symbols fails here rather than on a later call.
    if (const TwainLibraryApi *api = ApiOverride())
        return api->open(path.c_str());
    // An absolute path: the library search path plays no part.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *SourceManagerSymbol(void *library, const char *name)
{
    // A null library yields nullptr without calling the loader; CloseSourceManagerLibrary likewise
    // ignores it.
    if (!library)
        return nullptr;
    if (const TwainLibraryApi *api = ApiOverride())
        return api->symbol(library, name);
    return dlsym(library, name);
}

void CloseSourceManagerLibrary(void *library)
{
    if (!library)
        return;
    if (const TwainLibraryApi *api = ApiOverride()) {
        api->close(library);
        return;
    }
    dlclose(library);
}
