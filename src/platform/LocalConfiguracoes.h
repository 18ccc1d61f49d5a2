#pragma once
// Where the settings file lives. A copied build keeps it beside its executable, as it always has; an installed
// program's folder (/usr/bin) is neither writable nor per user, so there it lives in the user's configuration
// folder instead.
#include <string>

// Full native path of the settings file for this process: the executable's folder when that folder already
// holds the file or the user can write to it; otherwise $XDG_CONFIG_HOME/quorvane/ (by default ~/.config),
// a folder created readable by its owner only.
std::string LocalizarArquivoConfiguracoes();

// The same rule for a given executable folder (ending in "/") and the values of XDG_CONFIG_HOME and HOME
// (empty when unset).
std::string LocalizarArquivoConfiguracoes(const std::string& pastaExecutavel, const std::string& xdgConfigHome,
                                          const std::string& home);
