#pragma once

// Gives the process a console ("/consoleout"): a screen buffer of 500 lines
// at its width, and the standard output, input and error streams bound to it
// unbuffered, the standard stream objects kept in step with them.
void OpenConsole();
