#pragma once
// Starting the post-download command: the desktop's counterpart of the shell's "open" of a program or document.
#include <string>

// Starts `item` (a native name, no arguments of its own) and returns at once, without waiting for it.
// An executable regular file (a path, or a bare name found on PATH) is started directly (through /bin/sh when
// it is a script without a "#!" line); anything else is handed to the desktop's opener, xdg-open. The started
// process runs in a session of its own and is reaped when it ends. Nothing is reported when it cannot be started.
void AbrirItem(const std::string& item);
