#pragma once
// The text of the program's default error report, whichever front end shows it.
#include <string>

// The message with a final "." when its last character sorts after "." (Windows-1252 in, Windows-1252 out).
std::string TextoDoRelatorioDeErro(const std::string& mensagem);
