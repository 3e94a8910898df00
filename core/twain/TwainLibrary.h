// Where the client finds the data-source manager and how it loads it: a shared library of
// that name in the program's folder, opened at run time.
#pragma once

#include <string>

// The manager's file name.
constexpr const char kSourceManagerFileName[] = "libkurvex_twain_dsm.so";

// The folder the manager is loaded from: the running program's own folder until a folder is
// set; an empty folder goes back to the program's.
std::string SourceManagerFolder();
void SetSourceManagerFolder(const std::string &folder);
// The full path of the manager library.
std::string SourceManagerPath();

// The loader's three calls; by default dlopen, dlsym and dlclose.
struct TwainLibraryApi
{
    void *(*open)(const char *path);
    void *(*symbol)(void *library, const char *name);
    void (*close)(void *library);
};
// Tests put a manager of their own in place of the library; nullptr restores the default.
void SetTwainLibraryApiForTesting(const TwainLibraryApi *api);

// Whether a handle names a live window of the program. Until the program's window layer puts
// its own check in place, any handle but nullptr counts as one.
using TwainWindowCheck = bool (*)(void *window);
void SetTwainWindowCheck(TwainWindowCheck check);
bool IsTwainWindow(void *window);

// The manager library opened from SourceManagerPath(), or nullptr.
void *OpenSourceManagerLibrary();
void *SourceManagerSymbol(void *library, const char *name);
void CloseSourceManagerLibrary(void *library);
