#pragma once
// Profile (INI) files read and written by the rules of the Windows profile functions, on a native path.
// Section, key, value and default are Windows-1252 text.
#include <string>

// The value of `chave` in `secao`: names matched regardless of case; blanks around the value dropped;
// one pair of matching enclosing quotes (" or ') removed; at most 2047 characters. A value held as
// multi-byte UTF-8 (a file saved by a UTF-8 editor) is converted to Windows-1252. `padrao` (trailing
// blanks dropped) when the file, section or key is missing; never fails.
std::string LerValorPerfil(const std::string& arquivo, const std::string& secao, const std::string& chave,
                           const std::string& padrao);

// Sets `chave` in `secao` to `valor`, creating the file, section or key as needed and otherwise replacing
// only that key's line. The file is replaced atomically (a temporary copy in the same folder, renamed over
// the old one), keeps its permissions, and is created readable by its owner only. Where the folder takes no
// new file but the file is writable, the file is rewritten in place and flushed.
// Throws std::runtime_error "Unable to write to <arquivo>" when neither works, leaving the old file as it was.
void GravarValorPerfil(const std::string& arquivo, const std::string& secao, const std::string& chave,
                       const std::string& valor);

// Deletes the temporary copies of `arquivo` that a program killed in the middle of a write left beside it.
// Only for the one program that owns the file: a write in progress elsewhere would lose its copy.
void RemoverTemporariosAbandonados(const std::string& arquivo);
