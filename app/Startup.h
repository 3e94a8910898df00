// Process-wide settings made right after the application object exists.
#pragma once

// Numbers are read and written in the C form whatever the user's locale says.
void ForceCNumericLocale();

// The formula machine polls Esc as the deskew does, so a runaway formula can be stopped.
void InstallFormulaEscPoll();
