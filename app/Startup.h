// Process-wide settings made right after the application object exists.
#pragma once

// Numbers are read and written in the C form whatever the user's locale says.
void ForceCNumericLocale();

// The formula machine polls Esc as the deskew does, so a runaway formula can be stopped.
void InstallFormulaEscPoll();

// A file-size limit (ulimit -f) makes a write fail as a full disk does instead of ending the
// program, so a save over the limit says so and leaves the old file as it was.
void IgnoreFileSizeLimitSignal();
