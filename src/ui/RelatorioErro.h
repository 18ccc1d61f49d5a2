#pragma once
// The program's default error report: what the user sees of a failure that escapes an event handler.
#include <string>

class QWidget;

// The text of the report: the message with a final "." when its last character sorts after "."
// (Windows-1252 in, Windows-1252 out).
std::string TextoDoRelatorioDeErro(const std::string& mensagem);

// A modal box with an error icon, captioned with the application's title.
void ExibirErro(QWidget* pai, const std::string& mensagem);
