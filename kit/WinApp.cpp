/*
 * Keeps the most recently constructed WinApp in a global; destroying that object clears the
 * pointer.
 */
#include "kit/WinApp.h"

namespace kit {

namespace {
WinApp *g_pApp = nullptr;
} // namespace

WinApp::WinApp()
{
    g_pApp = this;
}

WinApp::~WinApp()
{
    if (g_pApp == this)
        g_pApp = nullptr;
}

WinApp *WinApp::Instance()
{
    return g_pApp;
}

} // namespace kit
